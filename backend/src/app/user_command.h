#pragma once
// `tessaro-backend user ...`: creates or updates an account in a data folder.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace tessaro::app {

// args: everything after "user". The password is one line of `in`; an empty line keeps an existing one.
int run_user_command(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

std::filesystem::path default_data_dir();

}  // namespace tessaro::app
