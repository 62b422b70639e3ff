// SFML: the whole scene as one vertex array of quads, drawn with the ball's texture once per
// frame. Usage: sfml-entry N
#include <SFML/Graphics.hpp>
#include <SFML/OpenGL.hpp>

#include <cstdio>
#include <vector>

#include "peer_entry.h"

using namespace bench;

// Keeps all the sprites in one array of 4n vertices and submits it with a single draw call per
// frame. Texture coordinates are written once during setup; each frame moves the movers, rewrites
// the positions, then clears, draws and displays. The window must outlive the read-back and the
// renderer query, which need its handle and its context.
int main(int argc, char** argv) {
    int n = SpriteCountArgument(argc, argv);
    sf::RenderWindow window(sf::VideoMode(kWidth, kHeight), "sfml entry", sf::Style::Titlebar | sf::Style::Close);
    window.setPosition({0, 0});
    window.setVerticalSyncEnabled(false);
    window.setFramerateLimit(0);

    std::vector<std::uint32_t> argb = Disc();
    std::vector<sf::Uint8> rgba;
    for (std::uint32_t p : argb) {
        // SFML wants the bytes in the order red, green, blue, alpha. The texel at x = 1, y = 16 is
        // 0xC8088080 and becomes 08 80 80 C8.
        rgba.insert(rgba.end(), {static_cast<sf::Uint8>(p >> 16), static_cast<sf::Uint8>(p >> 8), static_cast<sf::Uint8>(p),
                                 static_cast<sf::Uint8>(p >> 24)});
    }
    sf::Texture ball;
    ball.create(32, 32);
    ball.update(rgba.data());

    sf::VertexArray quads(sf::Quads, static_cast<std::size_t>(n) * 4);
    const sf::Vector2f corners[4] = {{0, 0}, {32, 0}, {32, 32}, {0, 32}};
    // SFML counts texture coordinates in pixels, so the same corners serve here and as position
    // offsets. Vertices 4 to 7 belong to the second sprite and take corners 0 to 3 again.
    for (std::size_t i = 0; i < quads.getVertexCount(); ++i) quads[i].texCoords = corners[i % 4];

    auto pump = [&] {
        sf::Event event;
        while (window.pollEvent(event)) {
        }
    };
    std::vector<Mover> movers = MakeMovers(n);
    int drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            pump();
            Move(movers);
            drawn = 0;
            for (std::size_t i = 0; i < movers.size(); ++i) {
                // Cutting to whole pixels, 12.9 to 12, matches the other entries and keeps the
                // covered pixels comparable.
                sf::Vector2f at(static_cast<float>(static_cast<int>(movers[i].x)),
                                static_cast<float>(static_cast<int>(movers[i].y)));
                for (std::size_t c = 0; c < 4; ++c) quads[i * 4 + c].position = at + corners[c];
                ++drawn;
            }
            window.clear(sf::Color(0, 0, 128));
            window.draw(quads, &ball);
            window.display();
        },
        [] { glFinish(); });
    LetTheServerCatchUp(pump);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    Report("sfml", n, ms, drawn, ReadWindow(window.getSystemHandle()), renderer);
    return 0;
}
