// Case-insensitive keys of the ASP collections: names compare as ASP compares them, ignoring the
// case of ASCII and Latin-1 letters ("userLoged", "USERLOGED" and "UserLoged" are one key;
// "AÇÃO" and "ação" too). Not a general Unicode case folding.
#pragma once

#include <string>
#include <string_view>

namespace platform::asp {

// The key's comparison form.
std::string fold_key(std::string_view key);
bool keys_equal(std::string_view a, std::string_view b);

}  // namespace platform::asp
