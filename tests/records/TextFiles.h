// Whole files as text, and our own lines among what a program said.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void spit(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// Our lines on standard error, whatever else may speak.
inline std::vector<std::string> ourLines(const std::string& said) {
    std::vector<std::string> ours;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Sonorail: ", 0) == 0) ours.push_back(line);
    return ours;
}
