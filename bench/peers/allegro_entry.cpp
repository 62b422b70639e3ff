// Allegro 5: al_draw_bitmap per sprite between al_hold_bitmap_drawing(true) and (false), on an
// OpenGL display. Usage: allegro-entry N
#include <allegro5/allegro.h>
#include <allegro5/allegro_opengl.h>
#include <allegro5/allegro_x.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "peer_entry.h"

using namespace bench;

int main(int argc, char** argv) {
    int n = SpriteCountArgument(argc, argv);
    if (!al_init()) {
        std::fprintf(stderr, "allegro-entry: al_init failed\n");
        return 1;
    }
    // The flags, the option and the position apply to displays created afterwards, so they must
    // precede al_create_display.
    al_set_new_display_flags(ALLEGRO_WINDOWED | ALLEGRO_OPENGL);
    // ALLEGRO_SUGGEST makes this a wish: a system that cannot grant it still gets a display.
    al_set_new_display_option(ALLEGRO_VSYNC, 2, ALLEGRO_SUGGEST);  // 2: never wait for the vertical blank
    al_set_new_window_position(0, 0);
    ALLEGRO_DISPLAY* display = al_create_display(kWidth, kHeight);
    if (display == nullptr) {
        std::fprintf(stderr, "allegro-entry: no display\n");
        return 1;
    }
    ALLEGRO_EVENT_QUEUE* events = al_create_event_queue();
    al_register_event_source(events, al_get_display_event_source(display));

    // The ball's texels as they are, blended by their own alpha (not premultiplied), like the
    // other entries.
    al_set_new_bitmap_flags(ALLEGRO_VIDEO_BITMAP);
    // A video bitmap lives in the current display's context, so the display has to exist by now.
    ALLEGRO_BITMAP* ball = al_create_bitmap(32, 32);
    std::vector<std::uint32_t> argb = Disc();
    ALLEGRO_LOCKED_REGION* region = al_lock_bitmap(ball, ALLEGRO_PIXEL_FORMAT_ARGB_8888, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; y < 32; ++y) {
        // Copied row by row because the pitch belongs to Allegro: it need not be 32 * 4 = 128
        // bytes and may be negative when rows are stored bottom up, which the signed cast allows
        // for.
        std::memcpy(static_cast<char*>(region->data) + static_cast<std::ptrdiff_t>(y) * region->pitch,
                    argb.data() + y * 32, 32 * 4);
    }
    al_unlock_bitmap(ball);
    // Result = source * alpha + target * (1 - alpha), so a texel with alpha 0 leaves the
    // background as it was.
    al_set_blender(ALLEGRO_ADD, ALLEGRO_ALPHA, ALLEGRO_INVERSE_ALPHA);

    auto pump = [&] {
        ALLEGRO_EVENT event;
        while (al_get_next_event(events, &event)) {
        }
    };
    std::vector<Mover> movers = MakeMovers(n);
    int drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            pump();
            Move(movers);
            al_clear_to_color(al_map_rgb(0, 0, 128));
            // While drawing is held, Allegro may gather the sprites, which share one bitmap, into
            // fewer draw calls.
            al_hold_bitmap_drawing(true);
            drawn = 0;
            for (const Mover& m : movers) {
                // The casts cut the position to whole pixels, 10.7 to 10, so texels land on pixels
                // without being filtered.
                al_draw_bitmap(ball, static_cast<float>(static_cast<int>(m.x)), static_cast<float>(static_cast<int>(m.y)), 0);
                ++drawn;
            }
            // Releasing the hold sends out what was gathered, so it must happen before the flip.
            al_hold_bitmap_drawing(false);
            al_flip_display();
        },
        [] { glFinish(); });
    LetTheServerCatchUp(pump);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    Report("allegro5", n, ms, drawn, ReadWindow(al_get_x_window_id(display)), renderer);
    // The bitmap goes before the display whose context holds its texture.
    al_destroy_bitmap(ball);
    al_destroy_event_queue(events);
    al_destroy_display(display);
    return 0;
}
