#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dialogs::geometry {

// The windows name fonts that a machine may not have; each front end takes the first of these
// families that is installed.
struct FontCandidates {
    enum class Kind { Any, SansSerif, Monospace };
    std::vector<std::u16string> families; // the named family first, then stand-ins of its kind
    Kind kind = Kind::Any;
    bool fixedPitch = false;
    bool boldFace = false; // the family name itself is a bold face: a stand-in must be bold
};

FontCandidates fontCandidates(std::u16string_view family);

} // namespace dialogs::geometry
