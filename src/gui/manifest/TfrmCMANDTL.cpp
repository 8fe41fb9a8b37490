#include "manifest/TfrmCMANDTL.h"

TfrmCMANDTL::TfrmCMANDTL(const Inputs &inputs, QWidget *parent)
    : QDialog(parent)
{
    Q_UNUSED(inputs);
    setWindowTitle(QStringLiteral("Car Manifest Detail"));
}

TfrmCMANDTL::~TfrmCMANDTL() = default;
