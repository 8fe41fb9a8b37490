#pragma once

#include <QColor>
#include <QDateEdit>

// Date edit box of the data windows, shown "dd/MM/yyyy" with a drop-down
// calendar. Enter moves to the next control.
class TVxRzDateTimeEdit : public QDateEdit
{
    Q_OBJECT
    Q_PROPERTY(QColor FrameHotColor READ frameHotColor WRITE setFrameHotColor)

public:
    explicit TVxRzDateTimeEdit(QWidget *parent = nullptr);

    // Red marks a required field. Invalid (the default) draws the plain frame.
    QColor frameHotColor() const { return m_frameHotColor; }
    void setFrameHotColor(const QColor &color);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QColor m_frameHotColor;
};
