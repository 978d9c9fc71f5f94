// SPDX-License-Identifier: GPL-3.0-or-later
#include "e2e/RealWizard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace e2e {

using platform::MessageRequest;
using platform::MsgAnswer;

namespace {

QMessageBox::StandardButton buttonFor(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::Yes: return QMessageBox::Yes;
    case MsgAnswer::No: return QMessageBox::No;
    case MsgAnswer::Cancel: return QMessageBox::Cancel;
    case MsgAnswer::Ok: break;
    }
    return QMessageBox::Ok;
}

// The message box the user is looking at: the modal one on top.
QMessageBox* boxOnTop()
{
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        return box->isVisible() ? box : nullptr;
    return nullptr;
}

} // namespace

MsgAnswer AnsweringBoxes::show(const MessageRequest& request)
{
    shown.push_back(request);
    const Reply r = reply
                        ? reply(request)
                        : Reply{request.buttons == platform::MsgButtons::YesNo ? request.defaultButton : MsgAnswer::Ok};
    // Boxes can open over boxes (a tick's box over a question the user is
    // still reading): each answers only its own, the innermost one.
    const int depth = ++depth_;
    QElapsedTimer reading;
    reading.start();
    bool looked = false;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (depth_ != depth)
            return;
        QMessageBox* box = boxOnTop();
        if (!box)
            return;
        if (!looked) {
            looked = true;
            OnScreen s{box->windowTitle(), box->text(), {}};
            for (QAbstractButton* b : box->buttons())
                s.buttons.append(b->text());
            seen.push_back(s);
        }
        if (reading.elapsed() < r.afterMs)
            return;
        QAbstractButton* button = box->button(buttonFor(r.answer));
        if (!button) {
            // An answer the box does not offer: the test is wrong about the
            // box, which the record of what was shown tells; the box is
            // closed its own way rather than left open for ever.
            ADD_FAILURE() << "no such button on the box " << box->windowTitle().toStdString();
            button = box->defaultButton();
        }
        if (!button)
            return;
        user.stop();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    user.start();
    const MsgAnswer answer = real_.show(request);
    user.stop();
    --depth_;
    return answer;
}

QStringList AnsweringBoxes::titles() const
{
    QStringList out;
    for (const MessageRequest& r : shown)
        out.append(r.title);
    return out;
}

RealWizard::RealWizard() : kernel(programDir.path()), services(real.with(boxes, kernel))
{
    window = std::make_unique<app::MainWindow>(w, m, services);
    real.msg.setParent(window.get());
}

RealWizard::~RealWizard() { window.reset(); }

void RealWizard::load() { window->Form_Load(); }

void RealWizard::clickNext() { QTest::mouseClick(window->cmdNext(), Qt::LeftButton); }

void RealWizard::clickCancel() { QTest::mouseClick(window->cmdCancel(), Qt::LeftButton); }

bool RealWizard::pick(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    if (index < 0)
        return false;
    list->setCurrentIndex(index);
    emit list->activated(index);
    return true;
}

Feed::~Feed() { stop(); }

bool Feed::start(const std::vector<qint16>& frames, const QString& sink)
{
    stop();
    const QString path = dir_.filePath(QStringLiteral("feed.raw"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(reinterpret_cast<const char*>(frames.data()), qint64(frames.size() * sizeof(qint16)));
    f.close();
    // Some slack in the feeder's buffer: with too little, a busy machine lets
    // it fall behind, and the input hears gaps that are not in the signal.
    pacat_.start(QStringLiteral("pacat"),
                 {QStringLiteral("-p"), QStringLiteral("-d"), sink, QStringLiteral("--latency-msec=250"),
                  QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                  QStringLiteral("--channels=2"), path});
    return pacat_.waitForStarted(5000);
}

void Feed::stop()
{
    if (pacat_.state() != QProcess::NotRunning) {
        pacat_.kill();
        pacat_.waitForFinished(5000);
    }
}

bool inChild() { return qEnvironmentVariableIsSet("SPOOLWRIGHT_E2E_CHILD"); }

bool haveTestServer() { return qEnvironmentVariableIsSet("SPOOLWRIGHT_TEST_PULSE"); }

int runInChild(const QString& testName, const QStringList& environment, QString* output, const QStringList& wrapper,
               int timeoutMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SPOOLWRIGHT_E2E_CHILD"), QStringLiteral("1"));
    for (const QString& assignment : environment) {
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq < 0)
            env.remove(assignment);
        else
            env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + testName;
    child.start(command.first(), command.mid(1));
    if (!child.waitForStarted(10000)) {
        if (output)
            *output = QStringLiteral("the child did not start: ") + child.errorString();
        return -1;
    }
    // The child's output is read as it comes, so that a chatty child never
    // blocks on a full pipe.
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (!child.waitForFinished(100)) {
        all += child.readAll();
        if (clock.elapsed() > timeoutMs) {
            child.kill();
            child.waitForFinished(5000);
            all += "\n[the child was ended after " + QByteArray::number(timeoutMs) + " ms]";
            break;
        }
    }
    all += child.readAll();
    if (output)
        *output = QString::fromLocal8Bit(all);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace e2e
