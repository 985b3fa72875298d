// SPDX-License-Identifier: GPL-2.0-or-later
#include "nodelist/context.h"

namespace nodelist {
namespace {

void ForgetNet(ListContext& context) {
  // The zone stays known, so the next intact Host line gives places again.
  context.net.reset();
  context.hub.reset();
  context.points = false;
}

// A broken line: what it would have set is no longer known.
void Forget(ListContext& context, const ParsedLine& parsed) {
  // Even a broken plain node line clears this, or a Point line after it would be given to the node
  // before.
  context.lastNode.reset();
  if (parsed.boss) {
    // Still a point list, but with no boss: the entries that follow get no place instead of
    // passing for nodes of the net.
    context.points = true;
    context.boss.reset();
    return;
  }
  switch (parsed.keyword) {
    case Keyword::kZone:
      context.zone.reset();
      context.region.reset();
      ForgetNet(context);
      break;
    case Keyword::kRegion:
      context.region.reset();
      ForgetNet(context);
      break;
    case Keyword::kHost:
      ForgetNet(context);
      break;
    case Keyword::kHub:
      context.hub.reset();
      // The net is kept, so nodes after a broken Hub line still have their place.
      context.points = false;
      break;
    default:
      break;
  }
}

// A Zone, Region or Host line: a net begins.
std::optional<Address> BeginNet(ListContext& context, const ParsedLine& parsed) {
  if (parsed.keyword == Keyword::kZone) {
    context.zone = parsed.number;
    context.region.reset();
  } else if (parsed.keyword == Keyword::kRegion) {
    context.region = parsed.number;
  }
  // A zone or region number doubles as its net: Zone 2 gives 2:2/0, and Region 20 under it 2:20/0.
  context.net = parsed.number;
  context.hub.reset();
  context.points = false;
  if (!context.zone) {
    return std::nullopt;
  }
  return Address{*context.zone, parsed.number, 0, 0};
}

std::optional<Address> Point(const std::optional<Address>& boss, std::uint16_t number) {
  // Point 0 would be the address of the boss itself.
  if (!boss || number == 0) {
    return std::nullopt;
  }
  Address point = *boss;
  point.point = number;
  return point;
}

std::optional<Address> Node(ListContext& context, const ParsedLine& parsed) {
  if (parsed.keyword == Keyword::kHub) {
    context.points = false;
    context.hub = parsed.number;
  }
  if (!context.zone || !context.net) {
    return std::nullopt;
  }
  return Address{*context.zone, *context.net, parsed.number, 0};
}

}  // namespace

void PassNet(ListContext& context) {
  ForgetNet(context);
  context.lastNode.reset();
}

std::optional<Address> PlaceLine(ListContext& context, const ParsedLine& parsed) {
  switch (parsed.kind) {
    case LineKind::kComment:
    case LineKind::kBlank:
      return std::nullopt;
    case LineKind::kBad:
      Forget(context, parsed);
      return std::nullopt;
    case LineKind::kBoss:
      context.points = true;
      context.boss = parsed.bossAddress;
      context.lastNode.reset();
      return std::nullopt;
    case LineKind::kEntry:
      break;
  }
  switch (parsed.keyword) {
    case Keyword::kZone:
    case Keyword::kRegion:
    case Keyword::kHost:
      // Stored even when empty, so that a Point line below an unplaced net is not hung on an
      // earlier node.
      context.lastNode = BeginNet(context, parsed);
      return context.lastNode;
    case Keyword::kPoint:
      // The context is left as it was, so several Point lines in a row share one boss: after node
      // 2:280/5, points 1 and 2 become 2:280/5.1 and 2:280/5.2.
      return Point(context.points ? context.boss : context.lastNode, parsed.number);
    default:
      break;
  }
  if (context.points && parsed.keyword != Keyword::kHub) {
    return Point(context.boss, parsed.number);
  }
  context.lastNode = Node(context, parsed);
  return context.lastNode;
}

}  // namespace nodelist
