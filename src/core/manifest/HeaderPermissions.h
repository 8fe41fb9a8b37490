#pragma once

#include <QString>

// What the header editor lets the user do with the manifest it shows. A
// manifest is controlled when it has a received control number, pre-arrival
// when its message function begins with "2", and locked when it is
// controlled, not pre-arrival and accepted ("A"). The maintenance account
// passes the locks of Save, Import and New Item.
struct HeaderPermissions
{
    struct Shown
    {
        QString userName;
        QString status; // as the status bar shows it
        QString receivedControlNo;
        QString messageFunction; // the list's text
        QString refNo;
    };

    static HeaderPermissions decide(const Shown &shown);

    bool controlled = false;
    bool preArrival = false;
    bool locked = false;
    bool maintenance = false;

    bool save = false; // also Import from IMP and EXP
    bool newItem = false;
    bool deleteItem = false;
    bool deleteManifest = false;
    bool copy = false;
};
