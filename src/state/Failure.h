#pragma once

#include <stdexcept>
#include <string>

namespace kinemo {

// A failure that no handler deals with: a data file that cannot be read or written, an outside
// application that is missing or gone. The message is German and names the file, cell or
// application at fault; the windows show it and end the program without saving anything.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& germanMessage) : std::runtime_error(germanMessage) {}
};

}  // namespace kinemo

namespace kinemo {

// Text typed by the user that cannot be taken (not a whole number, out of range). Unlike a
// Failure this ends nothing: the window shows the German message and nothing is carried out.
class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& germanMessage) : std::runtime_error(germanMessage) {}
};

}  // namespace kinemo
