// RandomSource: the program's pseudo-random generator, values from 0 up to but not including 1.
#pragma once

#include <random>

class RandomSource
{
  public:
    virtual ~RandomSource() = default;
    virtual void seedFromClock() = 0;
    virtual double next() = 0;
};

class ClockSeededRandom : public RandomSource
{
  public:
    void seedFromClock() override;
    double next() override;

  private:
    std::mt19937_64 m_engine{0};
};
