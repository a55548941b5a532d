// A throw-away program folder for a ride: the test runs inside it, with a chosen engine
// installed as engine/libVoxlane.so (and, where wanted, a data pack beside it), and is taken
// back out afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class RideFolder {
public:
    RideFolder() {
        previous = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "sonorail-ride-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
        std::filesystem::current_path(path);
    }
    ~RideFolder() {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    // Puts a built test engine where the game looks for its engine.
    void installEngine(const char* builtLibrary) const {
        std::filesystem::create_directories(path / "engine");
        std::filesystem::copy_file(builtLibrary, path / "engine" / "libVoxlane.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void removeEngine() const { std::filesystem::remove_all(path / "engine"); }
    // Puts a copy of a built file into the folder under `name`, e.g. the data pack as data.zip.
    void installFile(const char* builtFile, const char* name) const {
        std::filesystem::copy_file(builtFile, path / name, std::filesystem::copy_options::overwrite_existing);
    }

    std::filesystem::path path;

private:
    std::filesystem::path previous;
};
