#pragma once

#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Runs the call, expects a MorvaneException with this code and returns a copy of it so that the
// caller can look at its details.
inline Morvane::MorvaneException ExpectMorvaneError(Morvane::ErrorCode expected,
                                                    const std::function<void()>& call)
{
  try
  {
    call();
  }
  catch (Morvane::MorvaneException& e)
  {
    EXPECT_EQ(expected, e.GetErrorCode()) << e.What() << ": " << e.GetDetails();
    return e;
  }

  ADD_FAILURE() << "no exception";
  return Morvane::MorvaneException(Morvane::ErrorCode_Success);
}

// The same, and the details must be exactly this text.
inline void ExpectMorvaneError(Morvane::ErrorCode expected, const std::string& details,
                               const std::function<void()>& call)
{
  const Morvane::MorvaneException e = ExpectMorvaneError(expected, call);
  EXPECT_TRUE(e.HasDetails());
  EXPECT_EQ(details, e.GetDetails());
}
