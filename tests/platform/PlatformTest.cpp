/*
 * Checks the platform layer on its own. Masking floating-point exceptions must turn traps into
 * infinities and NaNs. The program folder must be the folder of the running test binary. Loading a
 * dynamic library must find real exports and give null for missing files, bare names and null
 * handles.
 */
#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/DynamicLibrary.h"
#include "platform/FloatingPoint.h"
#include "platform/ProgramFolder.h"
#include "tests/fakes/RideFolder.h"

namespace {

TEST(FloatingPoint, MaskedFaultsGiveInfinitiesAndNaNsInsteadOfTraps) {
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    platformMaskFloatingPointExceptions();
    // fegetexcept gives the traps still enabled, so none of the five may remain after masking,
    // though three were enabled just before.
    EXPECT_EQ(fegetexcept() & (FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT), 0);

    // volatile keeps the divisions from being folded at compile time, so each one runs under the
    // masked traps.
    volatile double zero = 0.0, huge = 1e308;
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_TRUE(std::isinf(huge * 10.0));
}

TEST(ProgramFolder, IsTheFolderOfTheRunningProgramWithATrailingSlash) {
    std::string folder = platformProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // canonical resolves links and the trailing slash, so both paths compare as one folder.
    EXPECT_EQ(std::filesystem::canonical(folder), std::filesystem::canonical(PLATFORM_TESTS_DIR));
}

TEST(DynamicLibrary, LoadsFindsAndReleasesARealLibrary) {
    LibraryHandle library = platformLoadLibrary(RECORDING_ENGINE);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(platformFindSymbol(library, "CreateEngine"), nullptr);
    EXPECT_NE(platformFindSymbol(library, "FreeEngine"), nullptr);
    EXPECT_EQ(platformFindSymbol(library, "NoSuchExport"), nullptr);
    EXPECT_TRUE(platformFreeLibrary(library));
}

TEST(DynamicLibrary, MissingFilesAndBareNamesOutsideTheCurrentFolderGiveNull) {
    RideFolder folder;
    EXPECT_EQ(platformLoadLibrary("engine/libVoxlane.so"), nullptr);
    EXPECT_FALSE(platformLibraryError().empty());
    // A bare name means a file here, not whatever the system library path has under that name.
    EXPECT_EQ(platformLoadLibrary("libm.so.6"), nullptr);
    EXPECT_EQ(platformLoadLibrary(""), nullptr);
    EXPECT_EQ(platformLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(platformFindSymbol(nullptr, "CreateEngine"), nullptr);
    EXPECT_FALSE(platformFreeLibrary(nullptr));
}

}  // namespace
