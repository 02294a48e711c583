#pragma once
#include "Exceptions.h"
#include "AppServerCore.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "ExpectThrowText.h"
#include "TempDir.h"
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A real SQLite store in a temporary folder (company 1 with three ranges and
// three indemnity types, company 2 empty), the in-process application
// server on it, and a connection logged in as PRUEBA.
class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // A new store and server for a case of a table (the previous ones stay).
    void freshStore();

    // The ranges of a company, shaped as the parameter module's ranges
    // dataset: persistent fields, RMT_PDIN carried but not exposed, the type
    // name as a calculated field.
    std::unique_ptr<SClientDataSet> ranges(int company = 1);
    // The indemnity types of a company, as the ranges' lookup.
    std::unique_ptr<SClientDataSet> types(int company = 1);
    // The parameter records (fixed-length audit texts), by client query.
    std::unique_ptr<SClientDataSet> parameters();
    // A dataset without persistent fields over a client query.
    std::unique_ptr<SClientDataSet> temporary(const QString& query);

    // Records every event of the dataset into events, by name.
    void recordEvents(SClientDataSet& ds);

    // A second connection, as another user at another workstation.
    std::unique_ptr<SDCOMConnection> otherConnection();

    TestDir dir;
    QString file;
    std::shared_ptr<appserver::IAppServer> server;
    std::unique_ptr<SDCOMConnection> connection;
    std::vector<std::string> events;
    int stores = 0;
};

// Fills the new range being inserted: company 1, from `from` years to ten
// more, 0 to 10 minimum wages, type code, stamped by PRUEBA. With the
// defaults, a key company 1 does not have yet.
void fillNewRange(SClientDataSet& ds, double from = 20, int code = 1);
