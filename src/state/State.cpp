/*
 * Maps the robot letters A..F to the numbers 1..6 and back, and finds a robot's state by its
 * letter, giving 0 or nullptr for any other letter.
 */
#include "state/State.h"

namespace kinemo {

int robotNumber(std::string_view letter) {
    if (letter.size() != 1) return 0;
    const char c = letter[0];
    return (c >= 'A' && c <= 'F') ? c - 'A' + 1 : 0;
}

char robotLetter(int number) {
    return static_cast<char>('A' + number - 1);
}

RobotState* robotByLetter(State& s, std::string_view letter) {
    const int n = robotNumber(letter);
    return n == 0 ? nullptr : &s.robot(n);
}

}  // namespace kinemo
