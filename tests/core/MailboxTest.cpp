// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 Ozvenka developers
#include "Mailbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace ozv;

TEST(Mailbox, CallsFromThreadsRunOnTheOwnersThreadInOrderAndNotAfterItIsGone)
{
    std::vector<int> got;
    std::optional<Mailbox::Sender> kept;
    {
        Mailbox mail;
        kept = mail.sender();
        std::thread worker([sender = mail.sender(), &got] {
            for (int i = 0; i < 100; ++i)
                sender.post([&got, i] { got.push_back(i); });
        });
        worker.join();
        EXPECT_TRUE(got.empty()); // nothing runs on the worker
        QElapsedTimer t;
        t.start();
        while (got.size() < 100 && t.elapsed() < 5000)
            QCoreApplication::processEvents();
        ASSERT_EQ(got.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(got[std::size_t(i)], i);
        kept->post([&got] { got.push_back(-1); }); // waits in the mailbox when it goes
    }
    kept->post([&got] { got.push_back(-2); }); // after: dropped
    QCoreApplication::processEvents();
    EXPECT_EQ(got.size(), 100u);
}
