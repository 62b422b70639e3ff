// Irrlicht: the whole scene in one draw2DImageBatch call per frame, on its OpenGL driver.
// Usage: irrlicht-entry N
#include <GL/gl.h>
#include <irrlicht.h>

#include <cstdio>
#include <vector>

#include "peer_entry.h"

using namespace bench;
using namespace irr;

int main(int argc, char** argv) {
    int n = SpriteCountArgument(argc, argv);
    IrrlichtDevice* device = createDevice(video::EDT_OPENGL, core::dimension2d<u32>(kWidth, kHeight), 32, false, false,
                                          false /* no vertical sync */);
    if (device == nullptr) {
        std::fprintf(stderr, "irrlicht-entry: no device\n");
        return 1;
    }
    video::IVideoDriver* driver = device->getVideoDriver();
    // The creation flags affect textures made afterwards, so they are set before addTexture.
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
    std::vector<std::uint32_t> argb = Disc();
    // The first false has Irrlicht copy the texels instead of taking over the vector's memory,
    // which the vector goes on owning.
    video::IImage* picture =
        driver->createImageFromData(video::ECF_A8R8G8B8, core::dimension2d<u32>(32, 32), argb.data(), false, false);
    video::ITexture* ball = driver->addTexture("ball", picture);
    // An image from a create function carries a reference that the caller must drop. The texture
    // came from addTexture and stays with the driver, so it is not dropped.
    picture->drop();

    core::array<core::position2d<s32>> positions;
    core::array<core::rect<s32>> sources;
    positions.reallocate(static_cast<u32>(n));
    // The batch call pairs positions[i] with sources[i], so there is one rectangle per sprite
    // although all are the same.
    for (int i = 0; i < n; ++i) sources.push_back(core::rect<s32>(0, 0, 32, 32));

    std::vector<Mover> movers = MakeMovers(n);
    int drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            device->run();
            Move(movers);
            driver->beginScene(true, false, video::SColor(255, 0, 0, 128));
            // This sets the length to 0 but keeps the storage reserved above, so refilling the
            // array allocates nothing in the timed frames.
            positions.set_used(0);
            for (const Mover& m : movers) positions.push_back(core::position2d<s32>(static_cast<s32>(m.x), static_cast<s32>(m.y)));
            drawn = static_cast<int>(positions.size());
            // White leaves the texels' colours unchanged, and the last argument turns on blending
            // by the texture's alpha.
            driver->draw2DImageBatch(ball, positions, sources, nullptr, video::SColor(255, 255, 255, 255), true);
            driver->endScene();
        },
        [] { glFinish(); });
    LetTheServerCatchUp([&] { device->run(); });
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    auto xWindow = reinterpret_cast<unsigned long>(driver->getExposedVideoData().OpenGLLinux.X11Window);
    Report("irrlicht", n, ms, drawn, ReadWindow(xWindow), renderer);
    // Dropping the device tears down the driver and its window, so it comes after the read-back
    // and the report.
    device->drop();
    return 0;
}
