/*
 * Keeps the 15-puzzle board as kCells tile values in row-major order, with kEmpty as the gap.
 * Shuffle starts from the solved order and makes kShuffleSteps slides of the gap, alternating
 * vertical and horizontal ones, so every dealt board is reached by legal moves. ClickTile slides
 * tiles toward the gap, and IsSolved and IsSolvable check the result. random_(n) is used as a
 * value from 0 to n-1, as ProgramRandom returns.
 */
#include "uPuzzleBoard.h"

#include <chrono>
#include <random>
#include <utility>

namespace puzzle {

int ProgramRandom(int range)
{
    // Seeded once per run: a fresh generator per shuffle would repeat boards.
    static std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count() ^ std::random_device{}()));
    // A range of 0 or 1 has only one possible value, 0, and the distribution needs a non-empty
    // range.
    if (range <= 1) return 0;
    return std::uniform_int_distribution<int>(0, range - 1)(generator);
}

TPuzzleBoard::TPuzzleBoard(TRandom random) : random_(std::move(random))
{
    for (int n = 0; n < kCells; ++n) board_[n] = static_cast<uint8_t>(n + 1);
}

bool TPuzzleBoard::CoinFlip() { return random_(100) <= 50; }

void TPuzzleBoard::Shuffle()
{
    for (int n = 0; n < kCells; ++n) board_[n] = static_cast<uint8_t>(n + 1);
    for (int step = 0; step < kShuffleSteps; ++step) ShuffleStep();
}

void TPuzzleBoard::ShuffleStep()
{
    emptyPos_ = FindTile(kEmpty);
    const int y = emptyPos_.Row;
    const int x = emptyPos_.Column;
    int row = y;
    int column = x;
    if (vertical_) {
        bool down = CoinFlip();
        if (y == kSide - 1) down = false;
        if (y == 0) down = true;
        // The gap moves at least one cell. With a side of 4, from row 0 the new row is 1 +
        // random_(3), so 1 to 3; from row 2 going up it is 1 - random_(2), so 0 or 1. The edges
        // force the direction, so the range passed is never 0.
        row = down ? y + 1 + random_(kSide - 1 - y) : y - 1 - random_(y);
    } else {
        bool right = CoinFlip();
        if (x == kSide - 1) right = false;
        if (x == 0) right = true;
        column = right ? x + 1 + random_(kSide - 1 - x) : x - 1 - random_(x);
    }
    vertical_ = !vertical_;
    // At(row, column) names the tile there, so target is that same cell, and MoveTo slides the
    // tiles between it and the gap.
    const TCell target = FindTile(At(row, column));
    MoveTo(target.Row, target.Column);
}

TCell TPuzzleBoard::FindTile(uint8_t value) const
{
    for (int n = 0; n < kCells; ++n)
        if (board_[n] == value) return {static_cast<uint8_t>(n / kSide), static_cast<uint8_t>(n % kSide)};
    // A value not on the board yields row 0, column 0.
    return {};
}

void TPuzzleBoard::MoveTo(int row, int column)
{
    if (row < 0 || row >= kSide || column < 0 || column >= kSide) return;
    emptyPos_ = FindTile(kEmpty);
    // Only a target in the gap's row or column moves anything. For example, a gap at column 3 and
    // a target at column 0 takes three swaps, each shifting one tile right. After a row move the
    // column test below matches, but its loops do nothing.
    if (row == emptyPos_.Row) {
        while (emptyPos_.Column > column) {
            std::swap(At(emptyPos_.Row, emptyPos_.Column), At(emptyPos_.Row, emptyPos_.Column - 1));
            emptyPos_ = FindTile(kEmpty);
        }
        while (emptyPos_.Column < column) {
            std::swap(At(emptyPos_.Row, emptyPos_.Column), At(emptyPos_.Row, emptyPos_.Column + 1));
            emptyPos_ = FindTile(kEmpty);
        }
    }
    if (column == emptyPos_.Column) {
        while (emptyPos_.Row > row) {
            std::swap(At(emptyPos_.Row, emptyPos_.Column), At(emptyPos_.Row - 1, emptyPos_.Column));
            emptyPos_ = FindTile(kEmpty);
        }
        while (emptyPos_.Row < row) {
            std::swap(At(emptyPos_.Row, emptyPos_.Column), At(emptyPos_.Row + 1, emptyPos_.Column));
            emptyPos_ = FindTile(kEmpty);
        }
    }
}

void TPuzzleBoard::ClickTile(int value)
{
    if (value < 1 || value > kCells) return;
    const TCell cell = FindTile(static_cast<uint8_t>(value));
    MoveTo(cell.Row, cell.Column);
}

bool TPuzzleBoard::IsSolved() const
{
    for (int n = 0; n < kCells; ++n)
        if (board_[n] != n + 1) return false;
    return true;
}

bool TPuzzleBoard::IsSolvable() const
{
    std::array<bool, kCells + 1> seen{};
    for (uint8_t value : board_) {
        if (value < 1 || value > kCells || seen[value]) return false;
        seen[value] = true;
    }
    // 4 columns: solvable when the inversions of the tiles plus the empty
    // cell's row counted from the bottom (1-based) is odd.
    int inversions = 0;
    for (int i = 0; i < kCells; ++i)
        for (int j = i + 1; j < kCells; ++j)
            if (board_[i] != kEmpty && board_[j] != kEmpty && board_[i] > board_[j]) ++inversions;
    const int rowFromBottom = kSide - FindTile(kEmpty).Row;
    return (inversions + rowFromBottom) % 2 == 1;
}

}  // namespace puzzle
