/*
 * Holds one full JSON document per record kind as raw bytes, the starting point that readers parse
 * or that damaged variants are made from. Amounts come both as strings and as numbers, dates with
 * and without a zone, so one document reaches several parsing paths. Amounts that belong together
 * mostly agree, so keep them in step when editing: in the rental contract, 10 chairs at 15.00 for
 * 2 days give 300.00, and the 500.00 deposit brings the total to 800.00. Being inline, each
 * constant is a single object across all the sources that include the header.
 */
#pragma once

#include <QByteArray>

// Valid server forms of the main records, shared by the readers of server answers and of the
// stored columns made from them.
namespace robustness::seeds {

inline const QByteArray kSale = R"({"uid":"V9","fecha":"2024-05-01T16:00:00.123Z",
    "detalles":[{"producto_uid":"P1","presentacion_uid":"PR1","nombre_producto":"Café",
                 "precio_unitario":"25.50","cantidad":2,"monto_impuesto":"3.52",
                 "es_regalo_promo":false,"id_promocion":"PRO1","factorConversion":1,
                 "cantidad_base_convertida":2,
                 "lotes_asignados":[{"almacen_uid":"A1","codigo_lote":"L2","cantidad":2}]}],
    "subtotal":"100.50","impuesto":16,"total":"116.5","metodo_pago":"tarjeta",
    "sucursal_uid":"S1","caja_uid":"C1","numero_serie":7,"folio":"F-7","cliente_uid":"CL",
    "renta_uid":"","pedido_en_linea_uid":"PED","corte_uid":"CO","etiqueta_pago":"Tarjeta",
    "monto_recibido":"120","cambio":"3.5","estado":"devuelta",
    "pagos":[{"metodo_pago":" cash ","monto":"50.00"},{"metodo_pago":"tarjeta","monto":66.5}],
    "credito":{"enganche":100,"plazos_meses":6,"interes_porcentaje":2.5,"monto_mensual":250,
               "fecha_vencimiento":"2024-11-01T00:00:00","saldo_pendiente":"16.5",
               "estado":"pendiente"},
    "motivo_cancelacion":"x","receta_accion":"sellada"})";

// Nests three shapes in one record: lists of objects for stock and lots, a free-form object for
// the variant, and plain fields. The variant mixes text with the number 3, and stock comes once as
// the string 12.5 and once as the number 3, so neither form may be assumed.
inline const QByteArray kProduct = R"({"uid":"P1","nombre":"Café de olla","categoria_uid":"CAT1",
    "categoria":"Bebidas","imagen":"https://img/p1.png","impuesto_uid":"IVA16",
    "proveedor_uid":"SUP1","warehouseId":"A1","es_activo":true,"tipo_producto":"producto",
    "clave_unidad":"H87","nombre_unidad":"Pieza","simbolo_unidad":"pz","rastrear_lotes":true,
    "rastrear_caducidad":true,
    "stock_por_almacen":[{"almacen_uid":"A1","cantidad":"12.5"},{"almacen_uid":"A2","cantidad":3}],
    "lotes":[{"almacen_uid":"A1","codigo_lote":"L1","cantidad":5,"costo_unitario":"10.5",
              "recibido_en":"2025-01-02T09:00:00","fecha_caducidad":"2026-01-02T00:00:00"}],
    "low_stock_threshold":"4","min_stock":2,"reorder_point":"3.5","max_stock":100,
    "requiere_receta":false,"clasificacion_sanitaria":"IV","modelo_uid":"M1",
    "modelo_nombre":"Modelo","variante":{"talla":"M","color":"rojo","num":3}})";

// The points are awkward by design of the values: 12.9 has a fraction and -3.5 is both negative
// and a string, so a reader that expects whole, positive numbers is put to work here.
inline const QByteArray kCustomer = R"({"uid":"C1","nombre":"Ana","email":"a@b.mx","telefono":"555",
    "total_compras":"99.5","ultima_compra":"2024-04-30T12:00:00Z","puntos_lealtad":12.9,
    "puntos_ganados":"-3.5","puntos_canjeados":4,"saldo_credito":10,"limite_credito":500,
    "saldo_monedero":150,"es_activo":false})";

// The single line accounts for the whole total: 10 units at 12.54 make 125.40. The cancellation
// reason is an explicit null rather than a missing key, and the expiry is a bare date while the
// purchase date carries a time and zone.
inline const QByteArray kPurchase = R"({"uid":"CP1","proveedor_uid":"SUP1","almacen_uid":"A1",
    "fecha":"2025-03-01T16:00:00Z","estado":"activa","motivo_cancelacion":null,
    "orden_compra_uid":"OC1","total":"125.40",
    "detalles":[{"producto_uid":"P1","nombre_producto":"Café","cantidad":"10",
                 "costo_unitario":"12.54","codigo_lote":"L1","fecha_caducidad":"2026-01-02"}]})";

// Sent and received quantities differ, 4 against 3, which is why the line also carries an incident
// and a note. The quantity sent is a string and the one received a number.
inline const QByteArray kTransfer = R"({"uid":"T1","almacen_origen_uid":"A1",
    "almacen_destino_uid":"A2","fecha":"2025-03-01T16:00:00Z","estado":"enviada",
    "enviado_por":"U1","enviado_en":"2025-03-01T16:05:00Z","recibido_por":"U2",
    "recibido_en":"2025-03-02T10:00:00Z","nota_recepcion":"ok","observaciones":"frágil",
    "motivo_cancelacion":null,
    "detalles":[{"producto_uid":"P1","nombre_producto":"Café","cantidad":"4",
                 "codigo_lote":"L1","fecha_caducidad":"2026-01-02","cantidad_recibida":3,
                 "incidencia":"faltante","nota":"una rota"}]})";

// The quantity is a signed difference, not a level: -2 takes two units out, so the sign must
// survive reading.
inline const QByteArray kAdjustment = R"({"uid":"AJ1","almacen_uid":"A1","razon":"merma",
    "fecha":"2025-03-01T16:00:00Z","estado":"activa","motivo_cancelacion":null,
    "detalles":[{"producto_uid":"P1","cantidad_diferencia":"-2","codigo_lote":"L1",
                 "fecha_caducidad":"2026-01-02"}]})";

// The line yields the totals: 2 at 25.5 is 51, 2 at 4.08 is 8.16, together 59.16. The cart is a
// nested object with its own discount of 10, separate from the quote's discount of 0, and its
// quantity is written 2.0 although it is whole.
inline const QByteArray kQuote = R"({"uid":"Q1","folio":"COT-1","fecha":"2024-05-01T10:00:00",
    "vigencia":"2024-05-16T23:59:00.000","estado":"aceptada","cliente_uid":"C1",
    "cliente_nombre":"Ana","cliente_telefono":"555","cliente_email":"a@b.mx","notas":"n",
    "lineas":[{"nombre":"Café","cantidad":2,"unidad":"pz","precio_unitario":25.5,
               "impuesto_unitario":4.08}],
    "subtotal":51,"descuento":0,"impuesto":8.16,"total":59.16,
    "carrito":{"items":[{"id":"P1","quantity":2.0}],"discount":10},"origen":"movil",
    "sucursal_uid":"S1"})";

// A rental contract as the server answers it, every field readable.
inline const QByteArray kContract = R"({"uid":"R1","folio":"REN-250610-AB2C",
    "sucursal_uid":"B1","cliente_uid":"C1","cliente_nombre":"Eva Ruiz",
    "cliente_telefono":"55 2020 3030","estado":"entregada","inicio":"2025-06-10T16:00:00.000Z",
    "fin":"2025-06-12T16:00:00.000Z","dias":2,"deposito":"500.00",
    "direccion_entrega":"Calle 5 #12","notas":"Mantel azul","entregada_en":"2025-06-10T16:05:00Z",
    "devuelta_en":null,"deposito_devuelto_en":null,
    "detalles":[{"uid":"R1-l1","tipo":"articulo","producto_uid":"P1","presentacion_uid":"PR1",
                 "nombre":"Silla plegable","cantidad":"10.000","precio_unitario":"15.00",
                 "importe":"300.00","cantidad_devuelta":null,"cobrado":false,"venta_uid":"",
                 "costo_reposicion":"350.00"},
                {"uid":"R1-d","tipo":"deposito","producto_uid":"P9","presentacion_uid":"PR9",
                 "nombre":"Depósito en garantía","cantidad":"1.000","precio_unitario":"500.00",
                 "importe":"500.00","cantidad_devuelta":null,"cobrado":true,"venta_uid":"V1",
                 "costo_reposicion":"0.00"}],
    "total":"800.00","cobrado":"500.00","pendiente":"300.00","atrasada":false,
    "dias_retraso":0})";

} // namespace robustness::seeds
