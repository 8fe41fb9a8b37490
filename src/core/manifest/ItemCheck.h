#pragma once

#include <QString>
#include <optional>

// The item editor's checks after the required fields: what an item needs
// beyond them, and what a container or dangerous-goods line needs before it
// is added. Fields are named by their controls.

struct ItemCheckInput
{
    bool containerListOpen = false; // the item has a number (loaded or saved)
    int dangerousGoodsLines = 0;
    QString cargoType; // list texts ("2-Dangerous")
    QString cargoMovement;
    QString applicantTax; // transhipment applicant
    QString applicantBranch;
    QString applicantName;
    QString applicantStreet;
    QString applicantPostcode;
    QString applicantCountry;
    double totalFreight = 0;
    QString totalFreightCurrency;
    double basicFreight = 0;
    QString basicFreightCurrency;
};

struct CheckFailure
{
    QString field; // the control to focus
    QString warning;
    bool applicantPage = false; // the field is on the applicant page
};

// The first failing check, in order: the container list must be open, a
// dangerous cargo needs a dangerous-goods line, cargo moving on ("3", "7",
// "L") needs the applicant's tax number, an applicant with a tax number
// needs branch, name, street, postcode and country, a freight value above 0
// needs its currency. None when the item passes.
std::optional<CheckFailure> CheckItem(const ItemCheckInput &item);

// A container line needs its number, size code and type (trimmed), in this
// order.
std::optional<CheckFailure> CheckContainerLine(
    const QString &containerNo, const QString &sizeCode, const QString &containerType);

// A dangerous-goods line needs its IMO class and UNDG number (trimmed); the
// dangerous code may be empty.
std::optional<CheckFailure> CheckDangerousGoodsLine(const QString &imoClass, const QString &undgNumber);
