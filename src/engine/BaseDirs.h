#pragma once
// Where the game keeps the player's files: the XDG base directories. A variable that is unset,
// empty or not an absolute path is ignored and the directory under the home one is used; the
// home is $HOME or, when that is unset, the user's entry in the password database. With
// neither there is no place that belongs to the player, and the caller refuses rather than
// writing under whatever directory the game was started in.
#include <string>

namespace engine::base_dirs {

// The directory named by `variable` (XDG_DATA_HOME, XDG_CONFIG_HOME, ...) or $HOME/`underHome`
// (".local/share", ".config", ...), followed by "/velmora". Empty, with the reason in `error`,
// when neither gives an absolute path.
std::string gameDir(const char* variable, const char* underHome, std::string& error);

}  // namespace engine::base_dirs
