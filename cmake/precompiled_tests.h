// The precompiled headers of the test programs: those of every target, and
// the test frameworks.
#pragma once

#include "precompiled.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
