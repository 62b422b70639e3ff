// Quillon's entry of the sphere scene: one object per sphere made with MakeObjectSphere,
// textured from a picture file and turned with RotateObject every frame; in the sorted
// variant also moved in depth, every fourth one half transparent (SetObjectAlpha, sorted as
// transparency type 2).
// Usage: quillon-spheres-entry [sorted] N
#include <epoxy/gl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../peers/engine_window.h"
#include "../peers/peer_entry.h"
#include "platform/gfxutil/pictures.h"
#include "quillon.h"
#include "sphere_scene.h"

using namespace bench;

namespace {

// Writes one checker as a BMP and returns its path; the caller deletes the file. The process id
// and the variant in the name keep parallel runs and the four variants from overwriting each
// other.
std::string WriteChecker(int variant) {
    namespace gfxutil = quillon::platform::gfxutil;
    gfxutil::Picture picture;
    picture.width = picture.height = kTextureSize;
    picture.argb = Checker(variant);
    std::vector<std::uint8_t> bytes;
    gfxutil::EncodePicture(picture, gfxutil::FileKind::kBmp, 0, &bytes);
    std::string path = "/tmp/quillon-spheres-" + std::to_string(getpid()) + "-" + std::to_string(variant) + ".bmp";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed on for loading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    // This must come before the count is read: it steps argv past "sorted", so that N is argv[1]
    // in either form.
    bool sorted = SortedArgument(&argc, &argv);
    int n = SpriteCountArgument(argc, argv);
    EngineStart();
    ChangeDisplayMode(kWidth, kHeight, 32);
    SetFrameRateLimit(0);
    AutoCamOff();
    PositionCamera(0, 0, -CameraDistance(n));
    RotateCamera(0, 0, 0);
    BackdropOn();
    ColorBackdrop(kBackground);
    for (int variant = 0; variant < (sorted ? kSortedTextures : 1); ++variant) {
        std::string checker = WriteChecker(variant);
        // Images are numbered from 1, so variant 0 becomes image 1. The file serves only this call
        // and is removed straight after it.
        LoadImage(checker.c_str(), variant + 1);
        std::remove(checker.c_str());
    }
    std::vector<SpherePlace> places = SpherePlaces(n);
    for (int i = 0; i < n; ++i) {
        MakeObjectSphere(i + 1, 2);
        // Object i + 1 belongs to places[i]. In the sorted variant sphere 5 gets image 5 % 4 + 1 =
        // 2, and the transparent spheres 3, 7, 11 and so on all get image 4.
        TextureObject(i + 1, sorted ? i % kSortedTextures + 1 : 1);
        PositionObject(i + 1, places[static_cast<std::size_t>(i)].x, places[static_cast<std::size_t>(i)].y, 0);
        if (sorted && Transparent(i)) {
            SetObjectTransparency(i + 1, 2);
            // The alpha is passed as a percentage: 100 * 128 / 255 is about 50.2.
            SetObjectAlpha(i + 1, 100.0f * kTransparentAlpha / 255.0f);
        }
    }
    int frame = 0, drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            for (int i = 0; i < n; ++i) {
                const SpherePlace& place = places[static_cast<std::size_t>(i)];
                RotateObject(i + 1, 0, SphereAngle(place, frame), 0);
                if (sorted) PositionObject(i + 1, place.x, place.y, SortedDepth(place, frame));
            }
            PresentFrame();
            // Read from the engine's own record after the frame is presented, so this is its count
            // of draw calls and not a count of the spheres in the loop.
            drawn = static_cast<int>(GetCoreRecord()->drawCallCount);
            ++frame;
        },
        [] { glFinish(); });
    LetTheServerCatchUp([] { PumpMessages(); });
    // Copied into a string while the engine is still running; the report and the shutdown follow.
    std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    Report("quillon-objects", n, ms, drawn, ReadWindow(XWindowOfEngine()), renderer.c_str());
    ShutdownEngine();
    return 0;
}
