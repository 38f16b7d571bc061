// The SD driver's recovery from a failed read, on a scripted card: the steps it takes, in order,
// and what the read comes to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rpi/emmc_recovery.h"

namespace {

// The card's identity before any bring-up; the cases expect reading to go on only when a bring-up
// returns this same identity.
constexpr TSdCardId FIRST_CARD{{0x11, 0x22, 0x33, 0x44}};
// Differs from FIRST_CARD in the last byte alone, as a card swapped while the driver was stopped.
constexpr TSdCardId OTHER_CARD{{0x11, 0x22, 0x33, 0x45}};

// Each read and bring-up takes the next answer of its script; a missing answer is a failure.
class TScriptedCard {
public:
    // The reads and bring-ups scripts are answered front first; cardAfter is the identity a
    // successful bring-up gives.
    TScriptedCard(std::vector<bool> reads, std::vector<bool> bringUps, TSdCardId cardAfter)
        : reads_(std::move(reads)), bringUps_(std::move(bringUps)), cardAfter_(cardAfter) {}

    bool Read() { return Next(reads_, "read"); }
    void Abort() { steps.push_back("abort"); }
    void ResetCommandLine() { steps.push_back("reset command line"); }
    void ResetDataLine() { steps.push_back("reset data line"); }
    TSdCardId Identity() const { return identity_; }
    // A failed bring-up leaves a value-initialised identity rather than the old one.
    bool Reinitialise() {
        const bool up = Next(bringUps_, "bring up");
        identity_ = up ? cardAfter_ : TSdCardId{};
        return up;
    }
    void Forget() { steps.push_back("forget"); }

    // Every call, in order, including calls that found their script empty; compared whole against
    // each case's expected steps.
    std::vector<std::string> steps;

private:
    // The step is recorded before the script is checked, so a call past the script's end still
    // shows in steps and answers false.
    bool Next(std::vector<bool>& script, const char* step) {
        steps.push_back(step);
        if (script.empty()) return false;
        const bool answer = script.front();
        script.erase(script.begin());
        return answer;
    }

    std::vector<bool> reads_, bringUps_;
    TSdCardId identity_ = FIRST_CARD;
    TSdCardId cardAfter_;
};

// The three steps expected after each failed read, in this order.
const std::vector<std::string> STOP = {"abort", "reset command line", "reset data line"};

// Joins the runs end to end, in the order given.
std::vector<std::string> Steps(std::initializer_list<std::vector<std::string>> runs) {
    std::vector<std::string> all;
    for (const auto& run : runs) all.insert(all.end(), run.begin(), run.end());
    return all;
}

struct TRecoveryCase {
    const char* name;
    std::vector<bool> reads, bringUps;
    TSdCardId cardAfter;
    bool result;
    std::vector<std::string> steps;
};

// In "fails twice, card swapped" a third read is scripted, yet the bring-up yields OTHER_CARD, so
// the steps end with "forget" and the result is false.
TEST(EmmcRecovery, StepsAndResultForEachFailureScript) {
    const TRecoveryCase cases[] = {
        {"reads at once", {true}, {}, FIRST_CARD, true, {"read"}},
        {"fails once", {false, true}, {}, FIRST_CARD, true, Steps({{"read"}, STOP, {"read"}})},
        {"fails twice, same card", {false, false, true}, {true}, FIRST_CARD, true,
         Steps({{"read"}, STOP, {"read"}, STOP, {"bring up", "read"}})},
        {"fails twice, card swapped", {false, false, true}, {true}, OTHER_CARD, false,
         Steps({{"read"}, STOP, {"read"}, STOP, {"bring up", "forget"}})},
        {"bring-up fails", {false, false, true}, {false}, FIRST_CARD, false,
         Steps({{"read"}, STOP, {"read"}, STOP, {"bring up"}})},
        {"every try fails", {false, false, false}, {true}, FIRST_CARD, false,
         Steps({{"read"}, STOP, {"read"}, STOP, {"bring up", "read"}, STOP})},
    };
    for (const TRecoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh card per case, so no script or step log carries over.
        TScriptedCard card(c.reads, c.bringUps, c.cardAfter);
        EXPECT_EQ(SdReadRecovering(card), c.result);
        EXPECT_EQ(card.steps, c.steps);
    }
}

}  // namespace
