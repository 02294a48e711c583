/*
 * Exercises the shared printer object's page settings and its setup dialog, with a callback
 * standing in for the user's answer. Settings outlive a test, so both tests finish by returning to
 * portrait.
 */
#include "Printer.h"
#include <QPrinter>
#include <QPrinterInfo>
#include <gtest/gtest.h>

TEST(Printer, WorksWithoutAnInstalledPrinter)
{
    TPrinter& p = Printer();
    // Where printers are installed this check is skipped, as the outcome then depends on the
    // machine.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_TRUE(p.printsToPdf());
    }
    p.setOrientation(QPageLayout::Landscape);
    EXPECT_EQ(p.orientation(), QPageLayout::Landscape);
    p.setPageSize(QPageSize(QPageSize::Letter));
    EXPECT_EQ(p.pageSize().id(), QPageSize::Letter);
    p.setOrientation(QPageLayout::Portrait);
}

TEST(Printer, SetupAppliesOnlyAnAcceptedAnswer)
{
    TPrinter& p = Printer();
    p.setOrientation(QPageLayout::Portrait);
    // The callback edits a copy and returns whether the user accepted. Returning false must leave
    // the real printer in portrait.
    auto old = p.setSetupAnswer([](QPrinter& copy) {
        copy.setPageOrientation(QPageLayout::Landscape);
        return false;
    });
    EXPECT_FALSE(p.setupDialog());
    EXPECT_EQ(p.orientation(), QPageLayout::Portrait);
    p.setSetupAnswer([](QPrinter& copy) {
        copy.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    EXPECT_TRUE(p.setupDialog());
    EXPECT_EQ(p.orientation(), QPageLayout::Landscape);
    p.setSetupAnswer(old);
    p.setOrientation(QPageLayout::Portrait);
}
