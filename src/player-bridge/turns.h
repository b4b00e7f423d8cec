// turns.h: keeps skalvor-player calls that overlap in the order they began. Skalvor starts the
// next call after 2 s even if this one is still starting the player, and the tracks must still
// reach the player in Skalvor's order.
#pragma once

#include <string>

class Turn
{
  public:
    Turn() = default;
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    ~Turn();

    // Waits (bounded) until every call that began earlier has finished. An empty string when it
    // is this call's turn, else the reason.
    std::string wait();

  private:
    std::string entry_;
};
