// An outside module and editor module for the core's tests: each entry point records its call.
#include <cstdint>
#include <string>

namespace {
int calls = 0;
void* constructorArgs[4] = {};
void* errorCell = nullptr;
void* coreRecord = nullptr;
std::string editorText;
}  // namespace

void Constructor(void* a, void* b, void* c) {
    calls |= 1;
    constructorArgs[0] = a;
    constructorArgs[1] = b;
    constructorArgs[2] = c;
}
void Constructor(void*, void*, void*, void*) { calls |= 128; }
void ConstructorCSG(void* a) {
    calls |= 2;
    constructorArgs[3] = a;
}
void Destructor() { calls |= 4; }
void DestructorCSG() { calls |= 8; }
void SetErrorHandler(void* cell) {
    calls |= 16;
    errorCell = cell;
}
void PassCoreData(void* record) {
    calls |= 32;
    coreRecord = record;
}
void Update() { calls |= 64; }
// The 3D object module's texture call-out, as the image module looks it up.
namespace quillon::platform::gfx {
class Texture;
}
void* clearedTexture = nullptr;
void ClearObjectsOfTextureRef(quillon::platform::gfx::Texture* texture) { clearedTexture = texture; }
void IglAddSetTextString(const char* text) { editorText = text ? text : ""; }

extern "C" int TestOutsideCalls() { return calls; }
extern "C" void* TestOutsideErrorCell() { return errorCell; }
extern "C" void* TestOutsideCoreRecord() { return coreRecord; }
extern "C" const char* TestEditorText() { return editorText.c_str(); }
extern "C" void* TestClearedTexture() { return clearedTexture; }
extern "C" void TestOutsideReset() {
    clearedTexture = nullptr;
    calls = 0;
    errorCell = coreRecord = nullptr;
    editorText.clear();
}
