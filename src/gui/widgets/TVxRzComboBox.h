#pragma once

#include <QColor>
#include <QComboBox>
#include <QStringList>

// Fixed drop-down list of the data windows. Each item may carry a value
// (Values, parallel to the items). Enter moves to the next control.
class TVxRzComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Values READ values WRITE setValues)
    Q_PROPERTY(QColor FrameHotColor READ frameHotColor WRITE setFrameHotColor)

public:
    explicit TVxRzComboBox(QWidget *parent = nullptr);

    QStringList values() const { return m_values; }
    void setValues(const QStringList &values) { m_values = values; }
    // The value of the current item; empty when no item is chosen or it has none.
    QString value() const;
    // Chooses the first item carrying the value; none when no item does.
    void setValue(const QString &value);

    // Red marks a required field. Invalid (the default) draws the plain frame.
    QColor frameHotColor() const { return m_frameHotColor; }
    void setFrameHotColor(const QColor &color);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QStringList m_values;
    QColor m_frameHotColor;
};
