#pragma once

#include <QColor>
#include <QPlainTextEdit>

// Multi-line edit box of the data windows. Enter inserts a line break; Tab
// moves to the next control.
class TVxRzMemo : public QPlainTextEdit
{
    Q_OBJECT
    Q_PROPERTY(QColor FrameHotColor READ frameHotColor WRITE setFrameHotColor)

public:
    explicit TVxRzMemo(QWidget *parent = nullptr);

    // Red marks a required field. Invalid (the default) draws the plain frame.
    QColor frameHotColor() const { return m_frameHotColor; }
    void setFrameHotColor(const QColor &color);

protected:
    void changeEvent(QEvent *e) override;

private:
    QColor m_frameHotColor;
};
