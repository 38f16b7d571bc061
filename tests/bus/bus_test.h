// Every bus test starts from the machine as initialisation leaves it.
#pragma once
#include <gtest/gtest.h>

#include "bus/Brisel.h"
#include "tests/machine/machine_state.h"

class BusTest : public testing::Test {
protected:
    void SetUp() override { ResetMachine(); }
};

template <class P>
class TBusTestWithParam : public testing::TestWithParam<P> {
protected:
    void SetUp() override { ResetMachine(); }
};
