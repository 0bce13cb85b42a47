/*
 * Produces triangle meshes with flat or smoothed normals for drawing. Box, cylinder and sphere are
 * tessellated directly. Mesh files go through assimp after size and type checks, plus encoding and
 * depth checks when they hold XML. Everything feeds a Builder that drops degenerate triangles,
 * stores three vertices per triangle, grows the bounds and records colour runs as parts.
 * readMeshFile flattens assimp's node tree with accumulated transforms and fills the gaps between
 * coloured runs, and MeshCache keeps each path's mesh or error.
 */
#include "cad/scene/Meshes.h"

#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <optional>

#include "cad/scene/InputFiles.h"

namespace kinemo::scene {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Collects unindexed triangles into one TriangleMesh. take() hands the mesh over and leaves mesh_
// empty, so no other member may be called after it.
class Builder {
public:
    void triangle(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c) {
        // The normal follows the winding a→b→c. A zero-area triangle has no direction and is
        // dropped, so vertices() is always three times the number of kept triangles.
        Eigen::Vector3f n = (b - a).cross(c - a);
        const float length = n.norm();
        if (length <= 0.0f) return;  // degenerate: nothing to see
        n /= length;
        for (const auto* p : {&a, &b, &c}) {
            mesh_->positions.push_back(*p);
            mesh_->normals.push_back(n);
            mesh_->bounds.extend(*p);
        }
    }
    void quad(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c,
              const Eigen::Vector3f& d) {
        triangle(a, b, c);
        triangle(a, c, d);
    }
    std::shared_ptr<TriangleMesh> take() { return std::move(mesh_); }
    bool empty() const { return mesh_->positions.empty(); }
    std::size_t vertices() const { return mesh_->positions.size(); }
    // The vertices from first on have this colour.
    void colour(std::size_t first, const Color& c) {
        // Nothing is coloured when no vertex was added since first. A run that directly follows
        // the last part with an equal colour extends that part: part {0, 36, red} plus 12 red
        // vertices from 36 gives {0, 48, red}.
        if (first == vertices()) return;
        auto& parts = mesh_->parts;
        const auto same = [&](const Color& o) {
            return o.r == c.r && o.g == c.g && o.b == c.b && o.a == c.a;
        };
        if (!parts.empty() && parts.back().first + parts.back().count == first &&
            same(parts.back().color)) {
            parts.back().count = vertices() - parts.back().first;
        } else {
            parts.push_back({first, vertices() - first, c});
        }
    }

private:
    std::shared_ptr<TriangleMesh> mesh_ = std::make_shared<TriangleMesh>();
};

Eigen::Vector3f v3(double x, double y, double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

std::shared_ptr<const TriangleMesh> makeBox(const Eigen::Vector3d& size) {
    const Eigen::Vector3d h = size / 2;
    Builder b;
    // Each corner is built from signs, so p(1,-1,1) is (hx, -hy, hz). Every face is wound so that
    // its normal points outward. A zero size on one axis makes four faces degenerate, and they are
    // dropped.
    auto p = [&](int sx, int sy, int sz) { return v3(sx * h.x(), sy * h.y(), sz * h.z()); };
    b.quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1));  // bottom
    b.quad(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1));      // top
    b.quad(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1));  // front
    b.quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1));      // back
    b.quad(p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1));  // left
    b.quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1));      // right
    return b.take();
}

std::shared_ptr<const TriangleMesh> makeCylinder(double radius, double length) {
    constexpr int kSegments = 24;
    const double h = length / 2;
    Builder b;
    for (int i = 0; i < kSegments; ++i) {
        // Each of the 24 segments adds a side quad and one triangle on each cap, all wound so that
        // their normals face outward.
        const double a0 = 2 * kPi * i / kSegments, a1 = 2 * kPi * (i + 1) / kSegments;
        const auto p0 = v3(radius * std::cos(a0), radius * std::sin(a0), 0);
        const auto p1 = v3(radius * std::cos(a1), radius * std::sin(a1), 0);
        const Eigen::Vector3f up = v3(0, 0, h), down = v3(0, 0, -h);
        b.quad(p0 + down, p1 + down, p1 + up, p0 + up);
        b.triangle(up, p0 + up, p1 + up);
        b.triangle(down, p1 + down, p0 + down);
    }
    auto mesh = b.take();
    // The side is round: smooth normals across it, the caps keep their flat ones.
    for (std::size_t i = 0; i < mesh->positions.size(); ++i) {
        const auto& p = mesh->positions[i];
        // Side normals have z = 0 and cap normals have z = ±1, so |z| < 0.5 selects the side,
        // whose vertices then take the radial direction.
        if (std::abs(mesh->normals[i].z()) < 0.5f)
            mesh->normals[i] = v3(p.x(), p.y(), 0).normalized();
    }
    return mesh;
}

std::shared_ptr<const TriangleMesh> makeSphere(double radius) {
    constexpr int kRings = 12, kSegments = 24;
    Builder b;
    // Ring 0 is the +z pole and ring kRings is the −z pole. Both theta and phi step by π/12.
    auto at = [&](int ring, int segment) {
        const double theta = kPi * ring / kRings, phi = 2 * kPi * segment / kSegments;
        return v3(radius * std::sin(theta) * std::cos(phi),
                  radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta));
    };
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s)
            b.quad(at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
    auto mesh = b.take();
    for (std::size_t i = 0; i < mesh->positions.size(); ++i)
        mesh->normals[i] = mesh->positions[i].normalized();
    return mesh;
}

std::shared_ptr<const TriangleMesh> readMeshFile(const std::string& path, std::string& error) {
    // assimp would report a folder or a missing file in English; say it plainly here.
    if (const std::string fault = fileFault(path, kMeshMaxBytes); !fault.empty()) {
        error = "Die Netzdatei \"" + path + "\" " + fault + ".";
        return nullptr;
    }
    // XML formats (COLLADA) go through assimp's recursive readers: the same checks as a model.
    std::string head(64, '\0');
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        head.resize(std::fread(head.data(), 1, head.size(), f));
        std::fclose(f);
    }
    const auto start = head.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    if (start != std::string::npos && head[start] == '<') {
        std::string text, fault;
        // Such a file is read whole under the mesh limit and checked like a model before assimp
        // parses it.
        if (!readWholeFile(path, kMeshMaxBytes, text, fault)) {
            error = "Die Netzdatei \"" + path + "\" " + fault + ".";
            return nullptr;
        }
        if (const auto textFault = xmlTextFault(text)) {
            error = "Die Netzdatei \"" + path + "\" ist nicht lesbar: " + *textFault;
            return nullptr;
        }
    }
    Assimp::Importer importer;
    // Robot descriptions place COLLADA meshes in their own axes, z up as the file says; assimp
    // would turn them to y up. Units (<unit meter="0.001"/>) it applies, as it should.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_IGNORE_UP_DIRECTION, true);
    // Triangulate splits polygons into triangles; the faces of other sizes that remain, such as
    // points and lines, are skipped below.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_SortByPType);
    if (scene == nullptr || scene->mRootNode == nullptr) {
        error = "Die Netzdatei \"" + path + "\" ist nicht lesbar: " + importer.GetErrorString();
        return nullptr;
    }
    // The file's own colours, where it has materials of its own (assimp gives a file without
    // any, such as STL, one default material).
    std::vector<std::optional<Color>> colours(scene->mNumMaterials);
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        const aiMaterial* material = scene->mMaterials[m];
        aiColor4D diffuse;
        // assimp's default material means the file has no colour of its own, and a material
        // without a diffuse colour gives none either. A missing opacity leaves the colour opaque
        // at 1.
        if (material->GetName() == aiString(AI_DEFAULT_MATERIAL_NAME) ||
            material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS)
            continue;
        float opacity = 1;
        material->Get(AI_MATKEY_OPACITY, opacity);
        colours[m] = Color{diffuse.r, diffuse.g, diffuse.b, std::clamp(opacity, 0.0f, 1.0f)};
    }
    Builder b;
    // Nodes place their meshes; walk them with their accumulated transforms.
    struct Item {
        const aiNode* node;
        aiMatrix4x4 transform;
    };
    // The tree is walked depth-first with an explicit stack rather than recursion. Each item
    // carries the product of the transforms from the root down to its node.
    std::vector<Item> stack{{scene->mRootNode, scene->mRootNode->mTransformation}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        for (unsigned m = 0; m < item.node->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[item.node->mMeshes[m]];
            // Vertices from first on belong to this mesh, so its colour run starts there. A mesh
            // whose triangles were all dropped adds no run.
            const std::size_t first = b.vertices();
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices != 3) continue;  // points and lines draw nothing
                Eigen::Vector3f p[3];
                for (int k = 0; k < 3; ++k) {
                    const aiVector3D v = item.transform * mesh->mVertices[face.mIndices[k]];
                    p[k] = {v.x, v.y, v.z};
                }
                b.triangle(p[0], p[1], p[2]);
            }
            // A material index beyond the list, or a material without a colour of its own, leaves
            // the mesh uncoloured.
            if (mesh->mMaterialIndex < colours.size() && colours[mesh->mMaterialIndex])
                b.colour(first, *colours[mesh->mMaterialIndex]);
        }
        for (unsigned c = 0; c < item.node->mNumChildren; ++c) {
            const aiNode* child = item.node->mChildren[c];
            stack.push_back({child, item.transform * child->mTransformation});
        }
    }
    if (b.empty()) {
        error = "Die Netzdatei \"" + path + "\" enthält kein Dreieck.";
        return nullptr;
    }
    auto result = b.take();
    // Where some meshes have colours and others none, the others are grey: the runs cover all.
    if (!result->parts.empty()) {
        // Parts follow vertex order, so they are rising and do not overlap, and gaps become runs
        // of the default Color. For example, one part {36, 12} in 60 vertices becomes {0, 36},
        // {36, 12}, {48, 12}.
        std::vector<TriangleMesh::Part> whole;
        std::size_t at = 0;
        for (const auto& part : result->parts) {
            if (part.first > at) whole.push_back({at, part.first - at, Color{}});
            whole.push_back(part);
            at = part.first + part.count;
        }
        if (at < result->positions.size())
            whole.push_back({at, result->positions.size() - at, Color{}});
        result->parts = std::move(whole);
    }
    return result;
}

// A path is read only on its first request. Later calls return the stored mesh, or null with the
// stored error, without touching the file again.
std::shared_ptr<const TriangleMesh> MeshCache::get(const std::string& path, std::string& error) {
    auto it = entries_.find(path);
    if (it == entries_.end()) {
        Entry e;
        e.mesh = readMeshFile(path, e.error);
        it = entries_.emplace(path, std::move(e)).first;
    }
    error = it->second.error;
    return it->second.mesh;
}

}  // namespace kinemo::scene
