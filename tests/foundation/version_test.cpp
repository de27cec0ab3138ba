/*
 * Pins the release text exactly, so a new version must change this literal.
 */
#include "foundation/version.h"

#include <gtest/gtest.h>

TEST(Version, ReleaseText) { EXPECT_EQ(QvSystem::QvGetVersionString(), "2026.1.0"); }
