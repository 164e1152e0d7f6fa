// show_data.h: the show's data set, written once per test program by
// pyx-forge, for the tests that run the show as a user runs it.
#pragma once
#include <string>

#include <gtest/gtest.h>

struct DataSet {
    std::string dir;
    std::string whyNot;  // empty when the data set is there and complete
};

// The forge runs once per test program; every test shares its output.
const DataSet& dataSet();

std::string lower(std::string s);

#define REQUIRE_DATA_SET()                                   \
    do {                                                     \
        if (!dataSet().whyNot.empty())                       \
            GTEST_SKIP() << dataSet().whyNot;                \
    } while (0)
