#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/services/attendance_records.h"

class ApiService;

// The attendance kiosk's endpoints: identify an employee by credential code or PIN, then record
// a clock event. Every body starts with the credential: {"pin": PIN} when a PIN is given,
// otherwise {"codigo": code} (then required: std::invalid_argument without either). Holds the
// shared API client and nothing else. Failures are ApiException or JsonTypeError.
class AttendanceApi final
{
public:
    static inline const QString kIdentificarPath = QStringLiteral("/api/checadas/identificar/");
    static inline const QString kChecarPath = QStringLiteral("/api/checadas/checar/");

    explicit AttendanceApi(ApiService &api) : m_api(api) {}

    QCoro::Task<Identificacion> identificar(std::optional<QString> codigo,
                                            std::optional<QString> pin, QString sucursalUid);
    // `tipo`: one of the identification's options; `foto`: a data-URI text, sent only when given.
    QCoro::Task<ChecadaRegistrada> checar(std::optional<QString> codigo, std::optional<QString> pin,
                                          std::optional<QString> foto, QString sucursalUid,
                                          QString tipo);

private:
    ApiService &m_api;
};
