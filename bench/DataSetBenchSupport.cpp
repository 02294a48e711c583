/*
 * Makes the data and the dataset for benchmarks that leave the store out. rangePacket builds the
 * rows, packetConnection puts them behind a server that answers each fetch with them, and
 * rangesDataSet returns a closed dataset on that connection with its fields already made. The
 * caller holds both objects and opens the dataset after setting any handlers.
 */
#include "DataSetBenchSupport.h"
#include <cstdio>

using namespace appserver;

DataPacket rangePacket(int n)
{
    DataPacket p;
    using FT = FieldType;
    using PR = ProviderRole;
    p.columns = {{"ACT_USUA", FT::String, 8, false, true, PR::WrittenOnly},
                 {"ACT_HORA", FT::DateTime, 0, false, true, PR::WrittenOnly},
                 {"ACT_ESTA", FT::String, 1, false, true, PR::WrittenOnly},
                 {"COD_EMPR", FT::Int16, 0, false, true, PR::Key},
                 {"INF_ANOS", FT::Float, 0, false, true, PR::Key},
                 {"SUP_ANOS", FT::Float, 0, false, true, PR::Key},
                 {"INF_SMLV", FT::Float, 0, false, true, PR::Key},
                 {"SUP_SMLV", FT::Float, 0, false, true, PR::Key},
                 {"COD_RANG", FT::Int16, 0, false, true, PR::Key},
                 {"RAN_FECH", FT::Int16, 0, false, false, PR::WrittenCompared},
                 {"RMT_PDIN", FT::Int32, 0, false, true, PR::NotSent}};
    p.rows.define(p.columns);   // typed columns, as a fetch from the server answers
    p.rows.reserve(n);
    // The values follow the order of the columns and depend on i alone, so each run gets the same
    // rows. Row 31 has USR00031, 45000.531, bounds 31 to 32 and 3 to 13, COD_RANG 1, RAN_FECH 2
    // and RMT_PDIN 32.
    for (int i = 0; i < n; ++i)
        p.rows.push_back({QString("USR%1").arg(i % 100000, 5, 10, QChar('0')), 45000.5 + i / 1000.0, QString("A"), 1,
                          double(i), double(i + 1), double(i % 7), double(i % 7 + 10), i % 30, i % 3 + 1, i + 1});
    return p;
}

double rawRangeRowBytes(const DataPacket& packet)
{
    double total = 0;
    // Texts count one byte per character and types not named here, such as DateTime and Float,
    // count eight. A row of rangePacket comes to 8 + 8 + 1 + 2 + 32 + 2 + 2 + 4 = 59.
    for (const Row& r : packet.rows)
        for (int c = 0; c < packet.columns.size(); ++c)
            switch (packet.columns[c].type) {
            case FieldType::String: total += r[c].toString().size(); break;
            case FieldType::Int16: total += 2; break;
            case FieldType::Int32: total += 4; break;
            default: total += 8; break;
            }
    return packet.rows.isEmpty() ? 0 : total / packet.rows.size();
}

std::unique_ptr<SDCOMConnection> packetConnection(DataPacket packet)
{
    auto c = std::make_unique<SDCOMConnection>();
    c->setAppServer(std::make_shared<PacketServer>(std::move(packet)), {});
    return c;
}

std::unique_ptr<SClientDataSet> rangesDataSet(SDCOMConnection* connection)
{
    auto ds = std::make_unique<SClientDataSet>();
    ds->setProviderName("DtsPNmPdind");
    ds->setRemoteServer(connection);
    using FT = FieldType;
    new TField(ds.get(), "ACT_USUA", FT::String, 8);
    new TField(ds.get(), "ACT_HORA", FT::DateTime);
    new TField(ds.get(), "ACT_ESTA", FT::String, 1);
    for (const char* name : {"COD_EMPR"})
        new TField(ds.get(), name, FT::Int16);
    for (const char* name : {"INF_ANOS", "SUP_ANOS", "INF_SMLV", "SUP_SMLV"})
        new TField(ds.get(), name, FT::Float);
    new TField(ds.get(), "COD_RANG", FT::Int16);
    new TField(ds.get(), "RAN_FECH", FT::Int16);
    // Has no column in the packet; its value comes from the OnCalcFields handler that the caller
    // sets.
    new TField(ds.get(), "DtfNmbRang", FT::String, 40, TFieldKind::Calculated);
    return ds;
}
