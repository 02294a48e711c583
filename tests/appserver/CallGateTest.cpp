#include "CallGate.h"
#include <gtest/gtest.h>
#include <future>
#include <optional>

using appserver::wire::CallGate;
using namespace std::chrono;

namespace {

system_clock::time_point in(milliseconds ms) { return system_clock::now() + ms; }

// Two may run and one wait: the fourth is refused at once, the waiting one
// goes in as soon as a turn is given back, and one whose deadline passes
// while waiting is turned away without taking a turn.
TEST(CallGate, BoundsRunningAndWaitingCalls)
{
    CallGate gate(2, 1);
    std::optional<CallGate::Turn> a(std::in_place, gate, in(seconds(5)));
    const CallGate::Turn b(gate, in(seconds(5)));
    EXPECT_EQ(a->outcome(), CallGate::Outcome::Entered);
    EXPECT_EQ(b.outcome(), CallGate::Outcome::Entered);

    auto waiter = std::async(std::launch::async, [&] { return CallGate::Turn(gate, in(seconds(10))).outcome(); });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    const steady_clock::time_point before = steady_clock::now();
    EXPECT_EQ(CallGate::Turn(gate, in(seconds(10))).outcome(), CallGate::Outcome::Busy);
    EXPECT_LT(steady_clock::now() - before, seconds(1)) << "a refusal does not wait";

    a.reset();
    EXPECT_EQ(waiter.get(), CallGate::Outcome::Entered);
    EXPECT_EQ(gate.running(), 1);

    CallGate full(1, 4);
    const CallGate::Turn holder(full, in(seconds(5)));
    EXPECT_EQ(CallGate::Turn(full, in(milliseconds(50))).outcome(), CallGate::Outcome::TimedOut);
    EXPECT_EQ(full.running(), 1);
    EXPECT_EQ(full.waiting(), 0);
}

// Closing turns away new and waiting calls at once and waits for the
// running ones only.
TEST(CallGate, ClosingDrainsTheRunningCalls)
{
    CallGate gate(1, 1);
    std::optional<CallGate::Turn> running(std::in_place, gate, in(seconds(5)));
    auto waiter = std::async(std::launch::async, [&] { return CallGate::Turn(gate, in(seconds(10))).outcome(); });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    auto drained = std::async(std::launch::async, [&] { return gate.closeAndDrain(in(seconds(10))); });
    EXPECT_EQ(waiter.get(), CallGate::Outcome::Closed);
    EXPECT_EQ(CallGate::Turn(gate, in(seconds(1))).outcome(), CallGate::Outcome::Closed);
    EXPECT_EQ(gate.outlook({}), CallGate::Outcome::Closed);
    EXPECT_EQ(drained.wait_for(milliseconds(100)), std::future_status::timeout) << "a call still runs";
    running.reset();
    EXPECT_TRUE(drained.get());

    CallGate stuck(1, 0);
    const CallGate::Turn forever(stuck, in(seconds(5)));
    EXPECT_FALSE(stuck.closeAndDrain(in(milliseconds(50))));
}

// One share's calls stop at its own bounds, running and waiting, while a
// call of another share still goes in; a turn given back lets the share's
// waiting call in.
TEST(CallGate, ASharesCallsStayWithinItsBounds)
{
    CallGate gate(4, 8);
    const std::vector<CallGate::Share> session{{"session A", 1, 1}, {"peer", 3, 6}};
    std::optional<CallGate::Turn> first(std::in_place, gate, in(seconds(5)), session);
    EXPECT_EQ(first->outcome(), CallGate::Outcome::Entered);
    auto waiter =
        std::async(std::launch::async, [&] { return CallGate::Turn(gate, in(seconds(10)), session).outcome(); });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    EXPECT_EQ(gate.outlook(session), CallGate::Outcome::Busy) << "seen before anything is spent on the call";
    EXPECT_EQ(CallGate::Turn(gate, in(seconds(10)), session).outcome(), CallGate::Outcome::Busy);
    EXPECT_EQ(gate.running(), 1) << "the gate itself has room";

    const std::vector<CallGate::Share> other{{"session B", 1, 1}, {"peer", 3, 6}};
    EXPECT_EQ(gate.outlook(other), CallGate::Outcome::Entered);
    const CallGate::Turn b(gate, in(seconds(5)), other);
    EXPECT_EQ(b.outcome(), CallGate::Outcome::Entered);
    // The address's share is full: a third session of it waits.
    const std::vector<CallGate::Share> third{{"session C", 1, 1}, {"peer", 2, 6}};
    EXPECT_EQ(gate.outlook(third), CallGate::Outcome::Entered) << "it may wait";
    EXPECT_EQ(CallGate::Turn(gate, in(milliseconds(50)), third).outcome(), CallGate::Outcome::TimedOut);

    first.reset();
    EXPECT_EQ(waiter.get(), CallGate::Outcome::Entered);
}

}   // namespace

// New bounds (a reload of the configuration) hold from the next call on:
// a call already waiting goes in as soon as the wider bound gives it room,
// and a narrower bound refuses the next call without touching those inside.
TEST(CallGate, NewBoundsTakeEffectAtOnce)
{
    CallGate gate(1, 1);
    const CallGate::Turn first(gate, in(seconds(5)));
    auto waiter = std::async(std::launch::async, [&] { return CallGate::Turn(gate, in(seconds(10))).outcome(); });
    while (gate.waiting() == 0)
        std::this_thread::yield();
    gate.setBounds(2, 0);
    EXPECT_EQ(waiter.get(), CallGate::Outcome::Entered);

    const CallGate::Turn second(gate, in(seconds(5)));
    EXPECT_EQ(second.outcome(), CallGate::Outcome::Entered);
    gate.setBounds(1, 0);
    EXPECT_EQ(CallGate::Turn(gate, in(seconds(5))).outcome(), CallGate::Outcome::Busy);
    EXPECT_EQ(gate.running(), 2);
}
