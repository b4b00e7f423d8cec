/*
 * Draws from one engine that starts at seed 0, so runs repeat until seedFromClock() reseeds it.
 */
#include "player/RandomSource.h"

#include <chrono>

void ClockSeededRandom::seedFromClock()
{
    m_engine.seed(static_cast<unsigned long long>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

double ClockSeededRandom::next()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}
