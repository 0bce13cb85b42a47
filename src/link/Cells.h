#pragma once

// The sixty cells A1..F10 of the robots on one worksheet, in the batches Kinemo uses them.
// A remote sheet pipelines writes: they are carried out at the latest by the next read or
// sync(), and a failed write is reported there.

#include <array>
#include <string>

#include "link/CellAddress.h"
#include "state/State.h"

namespace kinemo::link {

class Worksheet;

class Cells {
public:
    explicit Cells(Worksheet& sheet) : sheet_(sheet) {}

    // Robot r's (1..6) ten cells as integers, axis 1 first.
    void writePose(int robot, const Pose& pose);
    // Robot r's ten cells as display texts, axis 1 first: one round trip, which also carries
    // out the writes queued before it.
    std::array<std::string, kAxisCount> readAxisTexts(int robot);
    // One interpolation step: the sixty values as reals, A1 to A10, B1, ..., F10, then waits
    // until the sheet has taken them.
    void writeInterpolated(const std::array<double, kLabelCount>& values);
    // Returns once every write so far is carried out; throws LinkError for the first that
    // failed.
    void sync();

private:
    Worksheet& sheet_;
};

}  // namespace kinemo::link
