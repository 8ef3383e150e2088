#pragma once

// Header only: the main window's service for customer numbers and the default login. The shell
// and the update subsystem may both include it without linking each other.

#include <QList>

#include <memory>

// A list of customer numbers; the caller owns it.
using TIntegerList = QList<int>;

class IVerktygData {
public:
    virtual ~IVerktygData() = default;

    // Asks, then switches this computer's default login between Windows and name/password.
    virtual void ChangeLoginDefault() = 0;
    // The customer numbers stored in the labs' databases, in lab order; raises when none.
    virtual TIntegerList GetLabNrs() = 0;
    // One customer number typed by the user (-1 when the text is not a number); a cancel
    // ends the command with the silent abort.
    virtual TIntegerList GetManualLabNrs() = 0;
};
using IVerktygDataPtr = std::shared_ptr<IVerktygData>;
