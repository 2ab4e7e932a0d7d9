/*
 * Stands in for an application through plain public fields: a test sets them, the getters hand
 * them back, and nothing is launched, unzipped or copied. The actions and the setting of the last
 * used parameter add a line to Calls as they happen, so the list also shows their order. Setting
 * RunAsAdmin only changes its field.
 */
#pragma once
// A launchable item that records what the parameter browser asks of it.

#include "catalogue/Kovra.Launcher.LaunchableItem.h"

#include <QStringList>
#include <functional>

class FakeApplication : public IKApplication {
public:
    QString GetActualName() const override { return Name; }
    bool GetISFixedParameter() const override { return IsFixed; }
    TCheckBoxState GetRunAsAdmin() const override { return RunAsAdmin; }
    void SetRunAsAdmin(TCheckBoxState aValue) override { RunAsAdmin = aValue; }
    QString GetFixedParameter() const override { return FixedParameter; }
    QString GetLastUsedParamName() const override { return LastUsed; }
    void SetLastUsedParamName(const QString &aValue) override
    {
        LastUsed = aValue;
        Calls << QStringLiteral("SetLastUsedParamName(%1)").arg(aValue);
    }
    bool RunExecutable(const QString &aParameter) override
    {
        Calls << QStringLiteral("RunExecutable(%1)").arg(aParameter);
        // The hook runs after the call is noted and before the launch returns. An empty one must
        // be skipped, because calling an empty std::function throws.
        if (OnRun)
            OnRun(aParameter);
        return true;
    }
    bool UnZip() override
    {
        Calls << QStringLiteral("UnZip");
        return true;
    }
    bool CopyFromSourceFolder() override
    {
        Calls << QStringLiteral("CopyFromSourceFolder");
        return CopyResult;
    }
    QString GetIconFile() const override { return {}; }

    QString Name = QStringLiteral("Setup_5.2");
    bool IsFixed = false;
    QString FixedParameter;
    QString LastUsed;
    TCheckBoxState RunAsAdmin = cbGrayed;
    bool CopyResult = true;
    std::function<void(const QString &)> OnRun;
    QStringList Calls;
};
