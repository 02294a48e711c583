#pragma once
#include "AppServerTypes.h"
#include <memory>

namespace appserver {

// The rest of a result that a client reads in parts: each call answers the
// next rows, the columns always with them.
class FetchCursor
{
public:
    virtual ~FetchCursor() = default;
    virtual DataPacket next(int rows) = 0;   // at most rows (0 or less: all the rest)
    virtual bool done() const = 0;   // the last rows have been answered
};

// A result read whole, answered in parts: for a store that cannot keep a
// statement open between calls.
class HeldPacketCursor final : public FetchCursor
{
public:
    explicit HeldPacketCursor(DataPacket packet) : packet_(std::move(packet)) {}
    DataPacket next(int rows) override
    {
        const qsizetype total = packet_.rows.size();
        const qsizetype count = rows <= 0 ? total - at_ : std::min<qsizetype>(rows, total - at_);
        DataPacket page;
        page.columns = packet_.columns;
        page.rows.define(packet_.columns);
        page.rows.reserve(count);
        for (qsizetype r = at_; r < at_ + count; ++r)
            page.rows.append(packet_.rows.at(r));
        at_ += count;
        return page;
    }
    bool done() const override { return at_ >= packet_.rows.size(); }

private:
    DataPacket packet_;
    qsizetype at_ = 0;
};

}   // namespace appserver
