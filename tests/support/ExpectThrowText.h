#pragma once
#include "Exceptions.h"
#include <QString>
#include <gtest/gtest.h>

// Expects the call to throw an Exception whose message is exactly text.
#define EXPECT_THROW_TEXT(stmt, text)                                                                                  \
    do {                                                                                                               \
        try {                                                                                                          \
            stmt;                                                                                                      \
            ADD_FAILURE() << "no error raised; expected: " << QString(text).toStdString();                             \
        } catch (const Exception& e_) {                                                                                \
            EXPECT_EQ(e_.message().toStdString(), QString(text).toStdString());                                        \
        }                                                                                                              \
    } while (0)
