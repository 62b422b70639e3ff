// Irrlicht's entry of the sphere scene on its OpenGL driver: one mesh scene node per sphere,
// each with its own mesh of the same triangles (as each Quillon object has, and as Irrlicht's
// own sphere nodes do), the same texture, light and camera; each node turned every frame. In
// the sorted variant every fourth node is half transparent through its vertices' alpha
// (Irrlicht sorts its transparent nodes by distance every frame) and every node moves in depth.
// Usage: irrlicht-spheres-entry [sorted] N
#include <GL/gl.h>
#include <irrlicht.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../peers/peer_entry.h"
#include "sphere_scene.h"

using namespace bench;
using namespace irr;

int main(int argc, char** argv) {
    bool sorted = SortedArgument(&argc, &argv);
    int n = SpriteCountArgument(argc, argv);
    // The same buffers as the other entries: 32-bit colour, 24-bit depth, 8-bit stencil.
    SIrrlichtCreationParameters parameters;
    parameters.DriverType = video::EDT_OPENGL;
    parameters.WindowSize = core::dimension2d<u32>(kWidth, kHeight);
    parameters.Bits = 32;
    parameters.ZBufferBits = 24;
    parameters.Stencilbuffer = true;
    parameters.Vsync = false;
    IrrlichtDevice* device = createDeviceEx(parameters);
    if (device == nullptr) {
        std::fprintf(stderr, "irrlicht-spheres-entry: no device\n");
        return 1;
    }
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* scene = device->getSceneManager();
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, true);
    driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
    std::vector<video::ITexture*> checkers;
    for (int variant = 0; variant < (sorted ? kSortedTextures : 1); ++variant) {
        std::vector<std::uint32_t> argb = Checker(variant);
        video::IImage* picture = driver->createImageFromData(video::ECF_A8R8G8B8, core::dimension2d<u32>(kTextureSize, kTextureSize),
                                                             argb.data(), false, false);
        checkers.push_back(driver->addTexture(("checker" + std::to_string(variant)).c_str(), picture));
        picture->drop();
    }

    std::vector<SphereVertex> vertices;
    std::vector<std::uint16_t> strip;
    SphereMesh(&vertices, &strip);
    auto makeMesh = [&](u32 alpha) {
        auto* buffer = new scene::SMeshBuffer();
        for (const SphereVertex& v : vertices) {
            buffer->Vertices.push_back(
                video::S3DVertex(v.x, v.y, v.z, v.nx, v.ny, v.nz, video::SColor(alpha, 255, 255, 255), v.u, v.v));
        }
        // Irrlicht draws triangle lists: the strip's triangles, every other one turned round as
        // a strip does.
        for (std::size_t i = 0; i + 2 < strip.size(); ++i) {
            bool even = i % 2 == 0;
            buffer->Indices.push_back(strip[i]);
            buffer->Indices.push_back(even ? strip[i + 1] : strip[i + 2]);
            buffer->Indices.push_back(even ? strip[i + 2] : strip[i + 1]);
        }
        buffer->recalculateBoundingBox();
        buffer->setHardwareMappingHint(scene::EHM_STATIC);
        auto* mesh = new scene::SMesh();
        mesh->addMeshBuffer(buffer);
        buffer->drop();
        mesh->recalculateBoundingBox();
        return mesh;
    };

    std::vector<SpherePlace> places = SpherePlaces(n);
    std::vector<scene::IMeshSceneNode*> nodes;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const SpherePlace& place = places[i];
        bool transparent = sorted && Transparent(static_cast<int>(i));
        scene::SMesh* mesh = makeMesh(transparent ? kTransparentAlpha : 255);
        scene::IMeshSceneNode* node = scene->addMeshSceneNode(mesh, nullptr, -1, core::vector3df(place.x, place.y, 0));
        mesh->drop();
        node->setMaterialTexture(0, checkers[sorted ? i % kSortedTextures : 0]);
        if (transparent) node->setMaterialType(video::EMT_TRANSPARENT_VERTEX_ALPHA);
        node->setMaterialFlag(video::EMF_LIGHTING, true);
        node->setMaterialFlag(video::EMF_TRILINEAR_FILTER, true);
        node->setAutomaticCulling(scene::EAC_OFF);
        nodes.push_back(node);
    }

    scene::ICameraSceneNode* camera = scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, -CameraDistance(n)), core::vector3df(0, 0, 0));
    camera->setFOV(kFieldOfView);
    camera->setAspectRatio(kAspect);
    camera->setNearValue(kNear);
    camera->setFarValue(kFar);
    scene::ILightSceneNode* light = scene->addLightSceneNode();
    video::SLight& data = light->getLightData();
    data.Type = video::ELT_DIRECTIONAL;
    data.DiffuseColor = video::SColorf(1, 1, 1);
    data.AmbientColor = video::SColorf(0, 0, 0);
    data.SpecularColor = video::SColorf(0, 0, 0);
    light->setRotation(core::vector3df(kLightDirection[0], kLightDirection[1], kLightDirection[2]).getHorizontalAngle());
    scene->setAmbientLight(video::SColorf(kAmbient, kAmbient, kAmbient));

    int frame = 0, drawn = 0;
    double ms = MillisecondsPerFrame(
        [&] {
            device->run();
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                nodes[i]->setRotation(core::vector3df(0, SphereAngle(places[i], frame), 0));
                if (sorted) nodes[i]->setPosition(core::vector3df(places[i].x, places[i].y, SortedDepth(places[i], frame)));
            }
            driver->beginScene(true, true, video::SColor(255, 0, 0, 128));
            scene->drawAll();
            driver->endScene();
            drawn = static_cast<int>(driver->getPrimitiveCountDrawn() / (strip.size() - 2));
            ++frame;
        },
        [] { glFinish(); });
    LetTheServerCatchUp([&] { device->run(); });
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    auto xWindow = reinterpret_cast<unsigned long>(driver->getExposedVideoData().OpenGLLinux.X11Window);
    Report("irrlicht", n, ms, drawn, ReadWindow(xWindow), renderer);
    device->drop();
    return 0;
}
