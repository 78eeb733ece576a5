#pragma once

// The setup window over a tree with the first-run defaults, its print box's bus on the device
// simulator over a pseudo-terminal, for the device pages. Ticks are driven by the test; the bus
// runs in real time and its events are taken while ticking.

#include "busfixture.h"
#include "editors/pagefixture.h"

#include "bus/vantrelthread.h"
#include "devices/deviceports.h"
#include "devices/displaynode.h"
#include "devices/doorlocknode.h"
#include "devices/printboxnode.h"
#include "engine/connectnode.h"
#include "store/regtext.h"

#include <pty.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Bus masters that start at once; given to the tree before it opens any port.
struct TQuickBus {
    TQuickBus() { Options.startDelayMs = 0; }
    void Apply(TSetupTree& tree) {
        if (TDevicePorts* devices = TDevicePorts::Of(&tree))
            devices->BusOptions = &Options;
    }
    lobrana::devices::TVantrelThread::Options Options;
};

// A pseudo-terminal that nobody answers on.
struct TSilentPty {
    TSilentPty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&Master, &slave, name, nullptr, nullptr) == 0) {
            Path = QString::fromLocal8Bit(name);
            ::close(slave);
        }
    }
    ~TSilentPty() {
        if (Master >= 0)
            ::close(Master);
    }
    TSilentPty(const TSilentPty&) = delete;
    TSilentPty& operator=(const TSilentPty&) = delete;
    int Master = -1;
    QString Path;
};

struct TDevicePageFixture {
    explicit TDevicePageFixture(lobrana::devsim::TSimConfig config = {}) {
        Page.Form->show();
        Sim = std::make_unique<lobrana::devsim::TSimRunner>(
            config, [this](const QJsonObject& o) { Log.Add(o); });
        Sim->Start();
        auto* boxes = dynamic_cast<TPrintBoxesNode*>(Page.Tree.PrintBoxesNode);
        Box = boxes ? boxes->PrintBoxes().value(0) : nullptr;
        Display = Box && Box->Displays ? Box->Displays->Displays().value(0) : nullptr;
    }
    ~TDevicePageFixture() { Sim.reset(); }

    // n timer periods, each after a few milliseconds for the bus.
    void Tick(int n = 1, int waitMs = 5) {
        for (int i = 0; i < n; ++i) {
            QTest::qWait(waitMs);
            Page.Tree.OnTimer();
        }
    }
    // Ticks until the condition holds, at most n periods.
    bool TickUntil(const std::function<bool()>& done, int n = 300) {
        for (int i = 0; i < n && !done(); ++i)
            Tick();
        return done();
    }
    // Puts the box on the simulator's line, as stored by an earlier save.
    void ConnectBox() {
        TRegistry key;
        QVERIFY(Box->OpenKey(key));
        key.WriteString(u"ComDevice"_s, Sim->DevicePath());
        Box->Load(key);
        QVERIFY(TickUntil([this] { return Box->ConnectState == TLinkNode::Connected; }));
    }
    // Shows the node's page, made afresh from the store.
    template <class P> P* Open(TSetupNode* node) {
        Page.Form->SelectNode(Page.Tree.ConnectNode);
        return Page.Open<P>(node);
    }
    // The print boxes' keys in their text form.
    static QByteArray DeviceStore() {
        QByteArray text;
        RegText::Export(TConfigStore::Hive(THive::Machine), RootKeyPath(0), u"Print Boxes"_s, text);
        return text;
    }
    // The rows of the last display event of the address.
    QStringList DisplayRows(int address) const {
        QStringList rows;
        for (const QJsonObject& o : Log.All())
            if (o.value(u"event"_s).toString() == u"display"_s &&
                o.value(u"addr"_s).toInt() == address) {
                rows.clear();
                for (const QJsonValue& v : o.value(u"rows"_s).toArray())
                    rows << v.toString();
            }
        return rows;
    }
    QList<QJsonObject> Events(const QString& name, int address) const {
        QList<QJsonObject> list;
        for (const QJsonObject& o : Log.All())
            if (o.value(u"event"_s).toString() == name && o.value(u"addr"_s).toInt() == address)
                list << o;
        return list;
    }

    TQuickBus Bus;
    TPageFixture Page{[this](TSetupTree& tree) { Bus.Apply(tree); }};
    TSimLog Log;
    std::unique_ptr<lobrana::devsim::TSimRunner> Sim;
    TPrintBoxNode* Box = nullptr;
    TDisplayNode* Display = nullptr;
};
