// The shadow mesh builder. Vertices are welded by position first, as texture and normal seams
// duplicate them, so that faces meeting along a seam still share their edge.
#include "shadow_mesh.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace quillon::objects {
namespace {

struct Position {
    float x, y, z;
};

struct PositionKey {
    std::uint32_t bits[3];
    bool operator==(const PositionKey& o) const { return std::memcmp(bits, o.bits, sizeof bits) == 0; }
};

struct PositionHash {
    std::size_t operator()(const PositionKey& k) const {
        std::size_t h = k.bits[0];
        h = h * 0x9E3779B97F4A7C15ull + k.bits[1];
        h = h * 0x9E3779B97F4A7C15ull + k.bits[2];
        return h ^ (h >> 29);
    }
};

// A face of the shadow mesh: its corners' welded positions and its own vertex numbers.
struct Face {
    std::uint32_t welded[3];
    std::uint32_t vertex[3];
};

// One side of an edge: the welded ends in the face's order and the face's vertices there.
struct HalfEdge {
    std::uint32_t from, to;              // welded
    std::uint32_t fromVertex, toVertex;  // in the shadow mesh
};

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
    std::uint32_t low = a < b ? a : b, high = a < b ? b : a;
    return (static_cast<std::uint64_t>(low) << 32) | high;
}

HalfEdge EdgeOf(const Face& f, int k) {
    int next = (k + 1) % 3;
    return {f.welded[k], f.welded[next], f.vertex[k], f.vertex[next]};
}

// The quad that turns into a side wall when one of its faces is moved: the side's edge runs a
// to b, its partner's b to a.
void AddQuad(std::vector<std::uint32_t>& indices, const HalfEdge& side, std::uint32_t partnerAtFrom,
             std::uint32_t partnerAtTo) {
    const std::uint32_t quad[6] = {side.toVertex, side.fromVertex, partnerAtFrom, side.toVertex, partnerAtFrom, partnerAtTo};
    indices.insert(indices.end(), quad, quad + 6);
}

// Pairs each edge of the faces with one running the other way (any one, where three or more
// faces meet) and adds their quad; the edges left without a partner, by face.
std::vector<std::pair<std::size_t, HalfEdge>> PairEdges(const std::vector<Face>& faces, std::size_t begin,
                                                        std::size_t end, std::vector<std::uint32_t>& indices) {
    std::unordered_multimap<std::uint64_t, std::pair<std::size_t, HalfEdge>> open;
    for (std::size_t f = begin; f < end; ++f) {
        for (int k = 0; k < 3; ++k) {
            HalfEdge edge = EdgeOf(faces[f], k);
            auto range = open.equal_range(EdgeKey(edge.from, edge.to));
            auto partner = range.second;
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second.second.from == edge.to && it->second.second.to == edge.from) {
                    partner = it;
                    break;
                }
            }
            if (partner == range.second) {
                open.emplace(EdgeKey(edge.from, edge.to), std::make_pair(f, edge));
                continue;
            }
            AddQuad(indices, edge, partner->second.second.toVertex, partner->second.second.fromVertex);
            open.erase(partner);
        }
    }
    std::vector<std::pair<std::size_t, HalfEdge>> left;
    for (const auto& entry : open) left.push_back(entry.second);
    return left;
}

}  // namespace

bool BuildShadowMesh(const std::uint8_t* vertices, std::size_t vertexStride, const platform::gfxutil::Primitives& primitives,
                     ShadowMesh* out) {
    const std::size_t vertexCount = primitives.vertexCount;
    out->vertices.clear();
    out->indices.clear();
    if (vertices == nullptr || vertexStride < sizeof(Position)) return false;
    // Weld: each vertex's number among the distinct finite positions, or -1.
    std::vector<std::int64_t> welded(vertexCount, -1);
    std::unordered_map<PositionKey, std::uint32_t, PositionHash> distinct;
    std::vector<Position> positions(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        Position p;
        std::memcpy(&p, vertices + v * vertexStride, sizeof p);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        if (p.x == 0) p.x = 0;  // -0 and 0 are one place
        if (p.y == 0) p.y = 0;
        if (p.z == 0) p.z = 0;
        positions[v] = p;
        PositionKey key;
        std::memcpy(key.bits, &p, sizeof key.bits);
        welded[v] = distinct.emplace(key, static_cast<std::uint32_t>(distinct.size())).first->second;
    }
    std::vector<Face> faces;
    platform::gfxutil::ForEachTriangle(primitives, [&](std::size_t first, std::size_t second, std::size_t third) {
        std::size_t corner[3] = {first, second, third};
        for (std::size_t c : corner) {
            if (c >= vertexCount || welded[c] < 0) return;
        }
        const Position &a = positions[corner[0]], &b = positions[corner[1]], &c = positions[corner[2]];
        double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(length > 0) || !std::isfinite(length)) return;
        Face face;
        for (int k = 0; k < 3; ++k) {
            const Position& p = positions[corner[k]];
            face.welded[k] = static_cast<std::uint32_t>(welded[corner[k]]);
            face.vertex[k] = static_cast<std::uint32_t>(out->vertices.size());
            out->vertices.push_back({{p.x, p.y, p.z},
                                     {static_cast<float>(nx / length), static_cast<float>(ny / length),
                                      static_cast<float>(nz / length)}});
            out->indices.push_back(face.vertex[k]);
        }
        faces.push_back(face);
    });
    std::size_t count = faces.size();
    std::vector<std::pair<std::size_t, HalfEdge>> open = PairEdges(faces, 0, count, out->indices);
    if (!open.empty()) {
        // An open mesh is closed as a thin shell: a copy of every face turned the other way, so
        // that whichever side faces the light, the other moves and the edge keeps its wall.
        for (std::size_t f = 0; f < count; ++f) {
            Face copy;
            const int order[3] = {0, 2, 1};
            for (int k = 0; k < 3; ++k) {
                ShadowVertex v = out->vertices[faces[f].vertex[order[k]]];
                for (float& n : v.normal) n = -n;
                copy.welded[k] = faces[f].welded[order[k]];
                copy.vertex[k] = static_cast<std::uint32_t>(out->vertices.size());
                out->vertices.push_back(v);
                out->indices.push_back(copy.vertex[k]);
            }
            faces.push_back(copy);
        }
        // The copies pair among themselves as the faces did; each open edge meets its own
        // face's copy.
        PairEdges(faces, count, faces.size(), out->indices);
        for (const auto& [f, edge] : open) {
            const Face& copy = faces[count + f];
            for (int k = 0; k < 3; ++k) {
                HalfEdge back = EdgeOf(copy, k);
                if (back.from == edge.to && back.to == edge.from) {
                    AddQuad(out->indices, edge, back.toVertex, back.fromVertex);
                    break;
                }
            }
        }
    }
    if (out->vertices.empty()) {
        out->indices.clear();
        return false;
    }
    return true;
}

}  // namespace quillon::objects
