#pragma once

// The files an assembly or a model in the fuzz folder may name: a small robot and a mesh.

#include "FuzzFiles.h"

namespace kinemo::fuzz {

inline bool writeSceneNeighbours() {
    writeFuzzFile("arm.urdf",
                  "<robot name=\"arm\"><link name=\"a\"><visual><geometry><box size=\"1 1 1\"/>"
                  "</geometry></visual></link><link name=\"b\"><visual><geometry><mesh "
                  "filename=\"teil.stl\"/></geometry></visual></link><joint name=\"j1\" "
                  "type=\"revolute\"><parent link=\"a\"/><child link=\"b\"/><axis xyz=\"0 0 1\"/>"
                  "<limit lower=\"-1\" upper=\"1\" effort=\"1\" velocity=\"1\"/></joint></robot>");
    writeFuzzFile("teil.stl",
                  "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                  "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n");
    return true;
}

}  // namespace kinemo::fuzz
