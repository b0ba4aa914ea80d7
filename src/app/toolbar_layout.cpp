/*
 * Fixes the order and grouping of the toolbar in a constant table, so the span handed out stays
 * valid for the whole run.
 */
#include "app/toolbar_layout.h"

#include <array>

namespace {

// The missing command marks a separator; -1 is no image index.
constexpr ToolBarButtonSpec kSeparator{std::nullopt, -1};

constexpr std::array<ToolBarButtonSpec, 10> kButtons = {{
    {CommandId::BookList, 0},
    {CommandId::History, 1},
    kSeparator,
    {CommandId::Find, 2},
    {CommandId::FindNext, 3},
    kSeparator,
    {CommandId::Copy, 4},
    kSeparator,
    {CommandId::Font, 5},
    {CommandId::Background, 6},
}};

}  // namespace

std::span<const ToolBarButtonSpec> ToolBarLayout() { return kButtons; }
