#pragma once

#include <QString>

// A party (shipper, consignee, notify party, transhipment applicant) passed
// to and from the party dialog.
struct TADDParam
{
    QString code;
    QString taxno;
    QString branch;
    QString name;
    QString cpname;
    QString street;
    QString district;
    QString subprovince;
    QString province;
    QString postcode;
    QString country;
    QString countrytxt;
};
