// What the executor knows of each command code: the guarded rows, the rows
// that keep a temporary block, the block-extending movements, the codes the
// text window has rows for, and the commands not available yet.
#include <algorithm>
#include <array>

#include "app/textview/text_view_executor.h"

namespace app {
namespace {

using cmd::Code;

template <std::size_t N>
bool Contains(const std::array<CommandCode, N>& codes, CommandCode code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// clang-format off
constexpr std::array kGuarded = {
    Code("42"), Code("43"), Code("44"), Code("45"), Code("48"), Code("51"), Code("57"), Code("58"), Code("60"),
    Code("61"), Code("62"), Code("63"), Code("64"), Code("A4"), Code("A5"), Code("A6"), Code("A9"), Code("AA"),
    Code("B4"), Code("B7")};

constexpr std::array kKeeping = {
    Code("17"), Code("47"), Code("A8"), Code("52"), Code("53"), Code("54"), Code("66"), Code("67"), Code("70"),
    Code("BF"), Code("C5"), Code("C6"), Code("C9"), Code("CB"), Code("D3"), Code("D4"), Code("D5"), Code("JQ"),
    Code("JR"), Code("JY")};

constexpr std::array kExtending = {
    Code("33"), Code("34"), Code("35"), Code("36"), Code("37"), Code("38"), Code("39"), Code("40"),
    Code("CC"), Code("CD"), Code("D1"), Code("D2")};

// The codes the text window answers itself (every other code goes to the
// application's fallback).
constexpr std::array kTextViewCodes = {
    Code("01"), Code("02"), Code("03"), Code("04"), Code("05"), Code("06"), Code("07"), Code("08"), Code("09"),
    Code("10"), Code("11"), Code("12"), Code("13"), Code("14"), Code("15"), Code("16"), Code("17"), Code("29"),
    Code("31"), Code("32"), Code("33"), Code("34"), Code("35"), Code("36"), Code("37"), Code("38"), Code("39"),
    Code("40"), Code("CC"), Code("CD"), Code("D1"), Code("D2"), Code("41"), Code("42"), Code("43"), Code("44"),
    Code("45"), Code("46"), Code("47"), Code("A8"), Code("48"), Code("49"), Code("50"), Code("68"), Code("A0"),
    Code("51"), Code("52"), Code("53"), Code("54"), Code("55"), Code("56"), Code("57"), Code("58"), Code("59"),
    Code("60"), Code("61"), Code("62"), Code("63"), Code("64"), Code("65"), Code("66"), Code("67"), Code("69"),
    Code("97"), Code("93"), Code("92"), Code("91"), Code("94"), Code("70"), Code("71"), Code("72"), Code("JX"),
    Code("LF"), Code("73"), Code("74"), Code("75"), Code("95"), Code("76"), Code("98"), Code("77"), Code("78"),
    Code("79"), Code("96"), Code("90"), Code("99"), Code("A1"), Code("A2"), Code("A3"), Code("A4"), Code("A5"),
    Code("A6"), Code("A7"), Code("A9"), Code("AA"), Code("AB"), Code("AC"), Code("AD"), Code("AE"), Code("AF"),
    Code("B0"), Code("B1"), Code("B2"), Code("B3"), Code("LA"), Code("LB"), Code("LD"), Code("B4"), Code("B5"),
    Code("B6"), Code("B7"), Code("B8"), Code("B9"), Code("BA"), Code("BB"), Code("BC"), Code("BD"), Code("BE"),
    Code("BF"), Code("C0"), Code("C1"), Code("C2"), Code("C3"), Code("C4"), Code("C5"), Code("C6"), Code("C7"),
    Code("C8"), Code("CA"), Code("C9"), Code("CB"), Code("CE"), Code("D0"), Code("D3"), Code("D4"), Code("D5"),
    Code("D6"), Code("D7"), Code("D8"), Code("D9"), Code("DA"), Code("DF"), Code("ED"), Code("F2"), Code("F3"),
    Code("F4"), Code("F5"), Code("GB"), Code("GD"), Code("GE"), Code("GF"), Code("H1"), Code("I5"), Code("IA"),
    Code("IB"), Code("IC"), Code("ID"), Code("IE"), Code("IF"), Code("IG"), Code("IH"), Code("JA"), Code("JB"),
    Code("JC"), Code("JD"), Code("JE"), Code("JF"), Code("JG"), Code("JH"), Code("JI"), Code("JJ"), Code("JK"),
    Code("JL"), Code("JM"), Code("JN"), Code("JP"), Code("JQ"), Code("JR"), Code("JS"), Code("JY"), Code("LC"),
    Code("LH"), Code("LI"), Code("LJ"), Code("LK"), Code("LL"), Code("LM"), Code("LN")};

// The commands whose operations are still to come. A command leaves this
// table when its operation is built and its row calls it.
// Every command of the text window is built: the table stays for the next
// command whose operation is to come.
constexpr std::array<UnavailableCommand, 0> kUnavailable{};
// clang-format on

}  // namespace

bool IsGuardedCommand(CommandCode code) { return Contains(kGuarded, code); }
bool KeepsTemporaryBlock(CommandCode code) { return Contains(kKeeping, code); }
bool IsBlockExtendingCommand(CommandCode code) { return Contains(kExtending, code); }
bool IsTextViewCommand(CommandCode code) { return Contains(kTextViewCodes, code); }

std::span<const UnavailableCommand> UnavailableCommands() { return kUnavailable; }

bool IsUnavailableCommand(CommandCode code) {
  return std::any_of(std::begin(kUnavailable), std::end(kUnavailable),
                     [code](const UnavailableCommand& c) { return c.code == code; });
}

}  // namespace app
