// Runs every entry of a library comparison at each count, three times, interleaved so that the
// machine's noise hits all alike, and prints the medians as Markdown tables with the checks
// that every OpenGL entry drew the same scene. Three scenes: the 2D sprites, the 3D spheres and the sorted spheres.
// Usage: peer-table [spheres | spheres-sorted] [N ...]   (the entries are looked for beside this program)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Entry {
    std::string name, program, mode;
    bool opengl;
    bool ceiling = false;  // hand-written GL: what the hardware allows, not a peer to lead
};

struct Scene {
    std::vector<Entry> entries;
    std::string reference;  // Quillon's entry the others are set against
    std::string things;     // what N counts
    std::vector<int> counts;
    int leadingFrom;        // the smallest N at which Quillon should be no slower than its peers
    bool samePixelsExpected;  // whether every OpenGL entry should cover the same pixels
    std::string command;
    // Set for every entry alike. Mesa's software rasterizer allocates and frees working memory
    // on every draw; with glibc's default trimming a program whose heap is small hands that
    // memory back and faults it in again each time, which costs the hand-written entry three
    // times its drawing. Keeping the heap's top removes that noise from all entries.
    std::string environment;
};

const Scene kSprites = {
    {
        {"quillon-sprites", "quillon-entry", "sprites", true}, {"quillon-paste", "quillon-entry", "paste", true},
        {"sdl2-opengl", "sdl2-entry", "opengl", true},         {"sfml", "sfml-entry", "", true},
        {"allegro5", "allegro-entry", "", true},               {"irrlicht", "irrlicht-entry", "", true},
        {"sdl2-software", "sdl2-entry", "software", false},
    },
    "quillon-sprites", "sprites", {1000, 2000, 5000, 10000}, 2000, true, "make bench-peers", ""};

// The spheres are lit by each library's own pipeline, so pixels may differ by a level here
// and there; the hashes say which pictures are identical.
const Scene kSpheres = {
    {
        {"quillon-objects", "quillon-spheres-entry", "", true},
        {"irrlicht", "irrlicht-spheres-entry", "", true},
        {"gl33", "gl33-spheres-entry", "", true, true},
    },
    "quillon-objects", "spheres", {500, 1000, 2000}, 500, false, "make bench-peers-3d",
    "MALLOC_TRIM_THRESHOLD_=268435456 MALLOC_TOP_PAD_=67108864 MALLOC_MMAP_THRESHOLD_=268435456 "};

// The same spheres in four textures, a quarter of them half transparent, all moving in depth:
// the transparent ones are sorted again every frame.
const Scene kSortedSpheres = {
    {
        {"quillon-objects", "quillon-spheres-entry", "sorted", true},
        {"irrlicht", "irrlicht-spheres-entry", "sorted", true},
    },
    "quillon-objects", "spheres", {500, 1000, 2000}, 500, false, "make bench-peers-3d",
    "MALLOC_TRIM_THRESHOLD_=268435456 MALLOC_TOP_PAD_=67108864 MALLOC_MMAP_THRESHOLD_=268435456 "};

struct Result {
    double ms = NAN;
    int drawn = -1;
    bool read = false;
    std::string hash;
    long covered = -1;
    std::string renderer;
};

// The value of key=value in an entry's line; the renderer comes last and may hold spaces.
std::string Field(const std::string& line, const std::string& key) {
    std::string word = " " + key + "=";
    std::size_t at = (" " + line).find(word);
    if (at == std::string::npos) return {};
    std::size_t start = at + word.size() - 1;
    std::size_t end = key == "renderer" ? std::string::npos : line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

Result Run(const std::string& folder, const std::string& environment, const Entry& entry, int n) {
    std::string command = environment + "timeout 900 '" + folder + "/" + entry.program + "' " + entry.mode + " " + std::to_string(n) +
                          " 2>>'" + folder + "/peer-entries.log'";
    Result result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("entry=", 0) != 0) continue;
        result.ms = std::atof(Field(line, "ms").c_str());
        result.drawn = std::atoi(Field(line, "drawn").c_str());
        result.read = Field(line, "read") == "1";
        result.hash = Field(line, "hash");
        result.covered = std::atol(Field(line, "covered").c_str());
        result.renderer = Field(line, "renderer");
    }
    if (pclose(pipe) != 0) result.ms = NAN;
    return result;
}

double Median(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Machine() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    }
    return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores";
}

std::string Cell(double ms) {
    if (std::isnan(ms)) return "failed";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ms);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string self = argv[0];
    std::string folder = self.find('/') == std::string::npos ? "." : self.substr(0, self.rfind('/'));
    int first = 1;
    std::string chosen = argc > 1 ? argv[1] : "";
    const Scene& scene = chosen == "spheres"          ? (++first, kSpheres)
                         : chosen == "spheres-sorted" ? (++first, kSortedSpheres)
                                                      : kSprites;
    const std::vector<Entry>& kEntries = scene.entries;
    std::vector<int> counts;
    for (int i = first; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = scene.counts;
    const int runs = 3;

    // results[entry][n] holds one Result per run.
    std::map<std::string, std::map<int, std::vector<Result>>> results;
    // Each run starts the round at another entry, so that no entry always follows the same one.
    for (int run = 0; run < runs; ++run) {
        for (int n : counts) {
            for (std::size_t i = 0; i < kEntries.size(); ++i) {
                const Entry& entry = kEntries[(i + static_cast<std::size_t>(run) * 2) % kEntries.size()];
                Result r = Run(folder, scene.environment, entry, n);
                std::fprintf(stderr, "run %d  N=%-6d %-16s %s ms\n", run + 1, n, entry.name.c_str(), Cell(r.ms).c_str());
                results[entry.name][n].push_back(r);
            }
        }
    }

    char date[32];
    std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    std::string renderer = results[scene.reference][counts.front()].front().renderer;
    std::printf("Machine: %s. Renderer: %s. Date: %s. Command: `%s`.\n\n", Machine().c_str(), renderer.c_str(), date,
                scene.command.c_str());
    if (!scene.environment.empty()) std::printf("Every entry ran with `%s`.\n\n", scene.environment.c_str());

    auto medianOf = [&](const std::string& name, int n) {
        std::vector<double> values;
        for (const Result& r : results[name][n]) values.push_back(r.ms);
        return Median(values);
    };

    std::printf("Median milliseconds per frame (%d runs each), and the largest N that holds 60 frames per second:\n\n",
                runs);
    std::printf("| entry |");
    for (int n : counts) std::printf(" N = %d |", n);
    std::printf(" largest N at 60 fps |\n|---|");
    for (std::size_t i = 0; i < counts.size(); ++i) std::printf("---:|");
    std::printf("---:|\n");
    for (const Entry& entry : kEntries) {
        std::printf("| %s |", entry.name.c_str());
        int largest = 0;
        for (int n : counts) {
            double ms = medianOf(entry.name, n);
            if (ms <= 1000.0 / 60.0) largest = std::max(largest, n);
            std::printf(" %s |", Cell(ms).c_str());
        }
        std::printf(" %s |\n", largest ? std::to_string(largest).c_str() : "below the smallest");
    }

    std::printf("\nEach entry's time per frame over %s's (above 1: Quillon is faster):\n\n| entry |", scene.reference.c_str());
    for (int n : counts) std::printf(" N = %d |", n);
    std::printf("\n|---|");
    for (std::size_t i = 0; i < counts.size(); ++i) std::printf("---:|");
    std::printf("\n");
    for (const Entry& entry : kEntries) {
        if (entry.name == scene.reference) continue;
        std::printf("| %s |", entry.name.c_str());
        for (int n : counts) std::printf(" %.2f |", medianOf(entry.name, n) / medianOf(scene.reference, n));
        std::printf("\n");
    }

    // The checks: every run read its last frame back; the OpenGL entries drew the same number
    // of sprites and covered the same pixels; which pictures are identical to Quillon's.
    bool sameScene = true, leading = true;
    std::printf("\nChecks on the last frame of every run:\n\n");
    for (int n : counts) {
        const Result& reference = results[scene.reference][n].front();
        std::vector<std::string> identical, different;
        for (const Entry& entry : kEntries) {
            for (const Result& r : results[entry.name][n]) {
                if (!r.read) {
                    std::printf("- N = %d: %s could not be read back\n", n, entry.name.c_str());
                    sameScene = false;
                }
                bool otherCover = scene.samePixelsExpected && r.covered != reference.covered;
                if (entry.opengl && (r.drawn != n || otherCover)) {
                    std::printf("- N = %d: %s drew %d %s covering %ld pixels, Quillon %d covering %ld\n", n,
                                entry.name.c_str(), r.drawn, scene.things.c_str(), r.covered, reference.drawn,
                                reference.covered);
                    sameScene = false;
                }
            }
            const Result& first = results[entry.name][n].front();
            (first.hash == reference.hash ? identical : different).push_back(entry.name);
        }
        std::string same, other;
        for (const std::string& name : identical) same += (same.empty() ? "" : ", ") + name;
        for (const std::string& name : different) other += (other.empty() ? "" : ", ") + name;
        std::printf("- N = %d: %d %s, %ld pixels covered; identical pixels: %s; other pixels: %s\n", n, reference.drawn,
                    scene.things.c_str(), reference.covered, same.c_str(), other.empty() ? "none" : other.c_str());
        for (const Entry& entry : kEntries) {
            if (entry.name != scene.reference) {
                std::printf("  - %s covered %ld pixels\n", entry.name.c_str(), results[entry.name][n].front().covered);
            }
        }
        if (n >= scene.leadingFrom) {
            double ours = medianOf(scene.reference, n);
            for (const Entry& entry : kEntries) {
                if (entry.opengl && !entry.ceiling && entry.name.rfind("quillon", 0) != 0 && !(ours <= medianOf(entry.name, n))) {
                    leading = false;
                }
            }
        }
    }
    std::printf("\nOpenGL entries drew the same scene: %s\n", sameScene ? "yes" : "no");
    std::printf("%s no slower than every OpenGL peer at N >= %d: %s\n", scene.reference.c_str(), scene.leadingFrom,
                leading ? "yes" : "no");
    return sameScene ? 0 : 1;
}
